/*
 * Compares the rules of a database as they are with the rules as a change would leave them, over a
 * chosen set of records, and reports the difference. run() checks the options, obtains the
 * incoming rules through change(), lets RuleImpact plan and run the comparison, then prints the
 * report and turns it into an exit status. The statuses are this command's own: 1 means that
 * something changes, so every failure has to be mapped to 2 or 3 and the shared DatabaseFailed,
 * also 1, must not leak out.
 */
#include "qav-rules/ImpactCommand.h"

#include "qav-rules/Terminal.h"
#include "qav-rules/tools/RuleFile.h"
#include "qav-rules/tools/RuleImpact.h"
#include "qav-rules/tools/RulesDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

// As diff's: whether staff would meet a difference.
enum ImpactExit { NoChange = 0, Changes = 1, Trouble = 2, Ended = 3 };

// usageProblem() checks --fail-on against this list. A kind added here needs a branch in
// failOnRecords() too, or it would be counted as "change".
const QStringList FailOnKinds{u"change"_s, u"first-page"_s, u"errors"_s, u"automation"_s, u"actions"_s};

// The thresholds: option, and the records it counts.
struct Threshold
{
    QString option;
    // A pointer to a member, so that usageProblem() and verdict() can walk one table and need no
    // branch for each option.
    const Affected ImpactFigures::*records;
};

// A new threshold takes a row here and an option of the same name in addOptions(); the checks and
// the verdict then follow.
const QList<Threshold> Thresholds{{u"max-changed-records"_s, &ImpactFigures::alertsChanged},
                                  {u"max-new-automation"_s, &ImpactFigures::anyStarted},
                                  {u"max-new-actions"_s, &ImpactFigures::actionsStarted}};

// The reference points into `f`, so it is valid only as long as the figures are. "change" has no
// branch of its own and gets the last return.
const Affected &failOnRecords(const ImpactFigures &f, const QString &kind)
{
    if (kind == u"first-page")
        return f.firstPageChanged;
    if (kind == u"errors")
        return f.newErrors;
    if (kind == u"automation")
        return f.anyStarted;
    if (kind == u"actions")
        return f.actionsStarted;
    return f.alertsChanged;
}

// Gives the first problem found, or an empty string. run() calls it before it touches a file or a
// database, and later code reads the options without checking them again.
QString usageProblem(const QCommandLineParser &parser)
{
    const bool fromFile = parser.positionalArguments().size() == 1;
    const bool fromDatabase = parser.isSet(u"rules-from"_s);
    // Equal flags mean that both sources were given or neither. The separate test for more than
    // one FILE is needed because two files with --rules-from would leave the flags different.
    if (parser.value(u"server"_s).isEmpty() || parser.positionalArguments().size() > 1 || fromFile == fromDatabase)
        return u"impact takes --server and either one FILE or --rules-from (see impact --help)"_s;
    if (const QString wrong = Command::populationOptionsWrong(parser); !wrong.isEmpty())
        return wrong;
    // Joining first lets the option be repeated and hold lists at once: "change,errors" and then
    // "actions" become three kinds. Empty parts between commas are dropped.
    for (const QString &kind : parser.values(u"fail-on"_s).join(u',').split(u',', Qt::SkipEmptyParts)) {
        if (!FailOnKinds.contains(kind))
            return QStringLiteral("--fail-on takes %1, not \"%2\"").arg(FailOnKinds.join(u", "_s), kind);
    }
    for (const Threshold &threshold : Thresholds) {
        bool number = true;
        // toInt() clears `number` for text and for overflow; the comparison adds the negative
        // numbers. 0 is allowed and means that a single record is already too many.
        if (parser.isSet(threshold.option) && parser.value(threshold.option).toInt(&number) < 0)
            number = false;
        if (!number)
            return QStringLiteral("--%1 takes a number of records, 0 or more").arg(threshold.option);
    }
    bool examplesNumber = true;
    // toInt() must stand first in the condition, as it sets the flag that the second half reads.
    // Without the option the default of 10 is parsed.
    if (parser.value(u"examples"_s).toInt(&examplesNumber) < 0 || !examplesNumber)
        return u"--examples takes a number of IDs, 0 or more"_s;
    // Checked now so that a long run is not spent before the name is refused. writeNewFile()
    // checks again at the end, as the file may appear meanwhile.
    const QString html = parser.value(u"html"_s);
    if (!html.isEmpty() && QFileInfo::exists(html))
        return QStringLiteral("%1 exists already; name a new file").arg(html);
    return {};
}

void printProblems(const QString &where, const QStringList &problems)
{
    // A long list is cut: 53 problems print 50 lines and then "and 3 more".
    constexpr qsizetype Shown = 50;
    for (qsizetype i = 0; i < problems.size() && i < Shown; ++i)
        printTo(stderr, QStringLiteral("qav-rules: %1: %2\n").arg(where, problems[i]));
    if (problems.size() > Shown)
        printTo(stderr, QStringLiteral("qav-rules: %1: and %2 more\n").arg(where).arg(problems.size() - Shown));
}

} // namespace

QString ImpactCommand::description() const
{
    return QStringLiteral(
        "qav-rules impact FILE | --rules-from SERVER: what a change of the rules will do to staff, before it goes "
        "live. The change is a file that import would apply (with --delete-missing as import takes it), or the "
        "rule table of another database (--rules-from, with the same --database, --user and password: a staging "
        "copy), taken as an export of it that import would apply. For every record (or --ids, --ids-file, "
        "--sample) the rules as they are and as they would be run as the alert panel runs them ({user} from "
        "--imis-user, the output table, conversions, rejected rows, the limit of 101, the order), each in a "
        "transaction that is rolled back; the rules of the change are held in memory and never written to the "
        "database. Nothing is written, no action and no automation is performed.\n"
        "It reports first the automation that would newly happen or stop (pop-ups, clipboard copies, sounds, "
        "actions by kind), then the records whose alerts change (gained, lost, changed: same rule, other fields), "
        "whose first page (the five alerts shown first) changes, with new or fixed errors, each with example "
        "IDs; then per rule its records, errors and median time before and after. --json gives every figure, "
        "--html a page; a progress bar shows on a terminal; Ctrl+C stops after the records under way and writes "
        "the report, marked partial.\n"
        "Exit status, as diff's: 0 no change that staff would see, 1 changes, 2 trouble (usage, a file that is "
        "not a file of rules or does not fit the database, a database that cannot be read), 3 a rule ended its "
        "transaction (the impact stops there, naming the rule and the record), 130 Ctrl+C. With --fail-on or a "
        "--max-... threshold, 1 means only what they name, for a rule repository's CI: --fail-on automation "
        "refuses a change that newly acts on any record by itself, --max-new-actions 0 one that newly runs an "
        "action by itself.");
}

void ImpactCommand::addOptions(QCommandLineParser &parser)
{
    addConnectionOptions(parser);
    addPopulationOptions(parser);
    parser.addOptions({
        {u"rules-from"_s, u"The change: the rule table of this database (a server value, as --server)."_s, u"SERVER"_s},
        {u"delete-missing"_s, u"As import: the rules that the change lacks are deleted."_s},
        {u"json"_s, u"Print every figure as one JSON object instead of the summary."_s},
        {u"html"_s, u"Also write the report as a page to FILE (a new file)."_s, u"FILE"_s},
        {u"brief"_s, u"The summary only, without the rules."_s},
        {u"examples"_s, u"Name up to N example IDs for each figure (default 10)."_s, u"N"_s, u"10"_s},
        {u"fail-on"_s,
         u"Exit with 1 only for these differences: change, first-page, errors, automation, actions (comma-separated)."_s,
         u"WHAT"_s},
        {u"max-changed-records"_s, u"Exit with 1 only when more than N records' alerts change."_s, u"N"_s},
        {u"max-new-automation"_s, u"Exit with 1 only when automation newly happens on more than N records."_s, u"N"_s},
        {u"max-new-actions"_s, u"Exit with 1 only when an action newly runs by itself on more than N records."_s,
         u"N"_s},
    });
    addJobsOption(parser);
    parser.addPositionalArgument(u"FILE"_s, u"A file of rules, as export writes it and import reads it."_s,
                                 u"[FILE]"_s);
}

// Gets the incoming rules from the file or from the second database. In both cases a failure
// prints its reason, sets Trouble and returns empty.
std::optional<RuleTable> ImpactCommand::change(const QCommandLineParser &parser, const qav::ConnectionTarget &database,
                                               QString *source, int *exitCode)
{
    // usageProblem() has made sure that there is exactly one FILE when --rules-from is absent, so
    // first() is valid.
    if (!parser.isSet(u"rules-from"_s)) {
        QFile file(parser.positionalArguments().first());
        *source = QFileInfo(file.fileName()).fileName();
        if (!file.open(QIODevice::ReadOnly)) {
            *exitCode = fail(Trouble, QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
            return std::nullopt;
        }
        QStringList problems;
        std::optional<RuleTable> rules = parseRuleFile(file.readAll(), &problems);
        if (!rules) {
            printProblems(file.fileName(), problems);
            *exitCode = fail(Trouble, QStringLiteral("%1 is not a file of rules").arg(file.fileName()));
        }
        return rules;
    }
    // A copy of the main target: database name, logins and all stay the same, and only the server
    // and its password are replaced.
    qav::ConnectionTarget staging = database;
    staging.server = parser.value(u"rules-from"_s);
    staging.password = password(staging.server);
    *source = QStringLiteral("the rules of %1").arg(staging.server);
    // This connection is local to the call and apart from the one that run() holds, so the two
    // databases never share a session.
    CollectingPlatform platform;
    qav::modSubroutines db(platform);
    if (!openQuietly(db, platform, staging)) {
        printProblems(staging.server, platform.pending);
        *exitCode = fail(Trouble, QStringLiteral("the database of --rules-from could not be opened"));
        return std::nullopt;
    }
    try {
        // No group is given, so the rules of every group are taken.
        return readRuleTable(db.connection(), std::nullopt);
    } catch (const qav::Error &error) {
        *exitCode
            = fail(Trouble, QStringLiteral("the rules of --rules-from could not be read: ") + error.description());
        return std::nullopt;
    }
}

// Meant for a complete comparison; run() deals with an ended transaction and an interrupt before
// it gets here.
int ImpactCommand::verdict(const QCommandLineParser &parser, const ImpactReport &report)
{
    const QStringList failOn = parser.values(u"fail-on"_s).join(u',').split(u',', Qt::SkipEmptyParts);
    // `judged` says that the user named conditions at all, `beyond` that at least one of them was
    // met.
    bool judged = !failOn.isEmpty(), beyond = false;
    for (const QString &kind : failOn)
        beyond = beyond || failOnRecords(report.figures, kind).records > 0;
    for (const Threshold &threshold : Thresholds) {
        if (!parser.isSet(threshold.option))
            continue;
        judged = true;
        const int records = (report.figures.*threshold.records).records;
        // The limit itself still passes: with --max-changed-records 5, five records are within it
        // and six are beyond it.
        if (records > parser.value(threshold.option).toInt()) {
            beyond = true;
            printTo(stderr, QStringLiteral("qav-rules: %1 record(s), more than --%2 %3\n")
                                .arg(records)
                                .arg(threshold.option, parser.value(threshold.option)));
        }
    }
    // Once conditions are named, only they count: a report full of changed alerts still gives 0
    // under --fail-on actions when no action newly starts.
    if (judged)
        return beyond ? Changes : NoChange;
    return report.anyChange() ? Changes : NoChange;
}

int ImpactCommand::run(const QCommandLineParser &parser)
{
    if (const QString problem = usageProblem(parser); !problem.isEmpty())
        return fail(Trouble, problem);
    // 0 stands for any unusable value, be it text, a negative number or one above MaximumJobs.
    const int jobs = jobCount(parser);
    if (jobs < 1)
        return fail(Trouble, QStringLiteral("--jobs takes a number of connections, 1 to %1").arg(MaximumJobs));
    qav::ConnectionTarget database = target(parser);
    int exitCode = NoChange;
    QString changeSource, source, error;
    // A file that is no file of rules is refused before the database is opened.
    std::optional<RuleTable> incoming;
    if (!parser.isSet(u"rules-from"_s) && !(incoming = change(parser, database, &changeSource, &exitCode)))
        return exitCode;

    CollectingPlatform platform;
    qav::modSubroutines db(platform);
    database.password = password(database.server);
    if (!openForSurvey(db, platform, database)) {
        // Called only for its messages. Its return value is 1, which here would read as "changes",
        // so Trouble is returned instead.
        databaseFailed(platform);
        return Trouble;
    }
    // The other half of the condition above: for each command line exactly one of the two calls
    // change(). The second database is read only once the main one is open.
    if (parser.isSet(u"rules-from"_s) && !(incoming = change(parser, database, &changeSource, &exitCode)))
        return exitCode;
    // The braces give the exit statuses for a query that failed and for one that ended its
    // transaction, in that order.
    const std::optional<QStringList> ids
        = population(parser, db.connection(), &source, &exitCode, {int(Trouble), int(Ended)});
    if (!ids)
        return exitCode;
    RuleImpact impact(db, platform);
    impact.maxExamples = parser.value(u"examples"_s).toInt();
    ImportOptions options;
    options.deleteMissing = parser.isSet(u"delete-missing"_s);
    options.allowDeletingAll = true; // the impact says what deleting them all does
    // The plan, with its problems, is looked at only after prepare() has succeeded.
    if (!impact.prepare(*incoming, options, &error))
        return fail(Trouble, QStringLiteral("the rules could not be read: ") + error);
    // These are problems between the change and this database, found after the file itself was
    // accepted; nothing is run when there is one.
    if (!impact.plan().problems.isEmpty()) {
        printProblems(changeSource, impact.plan().problems);
        return fail(Trouble, QStringLiteral("the change does not fit this database"));
    }
    if (!impact.setJobs(jobs, database, &error))
        return fail(Trouble, QStringLiteral("the connections of the jobs could not be opened: ") + error);

    ProgressBar bar;
    // The callback holds a reference to `bar`, so the bar has to stay alive for as long as
    // impact.run() may report progress.
    if (progressShown())
        impact.progress = [&bar](int done, int total) { bar.show(done, total); };
    // Set up before the run, so that Ctrl+C ends the comparison early and the partial report below
    // is still written.
    catchInterrupt();
    impact.stopRequested = interruptRequested;
    const QDateTime started = QDateTime::currentDateTime();
    ImpactReport report = impact.run(*ids);
    if (progressShown())
        bar.end(report.compared, report.planned);
    // run() of the impact is given only the IDs, so what describes the surroundings is filled in
    // here, before any of the three outputs is made.
    report.server = database.server;
    report.database = database.database;
    report.imisUser = database.imisUser;
    report.populationSource = source;
    report.changeSource = changeSource;
    report.started = started;
    // Records were planned but none was compared, and neither an interrupt nor an ended
    // transaction explains it: there is nothing to report but the reason. An empty population has
    // planned 0 and goes on to an ordinary report.
    if (report.planned > 0 && report.compared == 0 && !report.transactionEnded && !report.interrupted())
        return fail(Trouble, report.stopReason);

    // The report is printed before the exit status is settled, so an interrupted or ended run
    // shows its partial figures too. The indented JSON ends with a line break of its own, which
    // trimmed() removes because print() adds one.
    if (parser.isSet(u"json"_s))
        print(QString::fromUtf8(QJsonDocument(impactJson(report)).toJson(QJsonDocument::Indented)).trimmed());
    else
        printTo(stdout, impactText(report, !parser.isSet(u"brief"_s)));
    const QString htmlPath = parser.value(u"html"_s);
    if (!htmlPath.isEmpty() && !writeNewFile(htmlPath, impactHtml(report).toUtf8(), &error))
        return fail(Trouble, error);
    // Comes before the verdict, as a partial report must not be taken for "no change" in a script.
    if (report.transactionEnded)
        return fail(Ended, report.stopReason);
    if (report.interrupted())
        return Interrupted;
    return verdict(parser, report);
}

} // namespace qavrules
