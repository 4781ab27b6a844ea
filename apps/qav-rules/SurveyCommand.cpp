/*
 * Takes a survey from its options to its exit status: it tests the options, opens the database,
 * fetches the IDs, lets RuleSurvey run the rules over them and writes the report. The usage tests
 * come before the password and the connection, so a wrong option costs no wait. Rendering is left
 * to surveyText(), surveyJson() and surveyHtml(), which receive the same SurveyReport. A run that
 * stopped early after some records still has its report written before the exit status is chosen.
 */
#include "qav-rules/SurveyCommand.h"

#include "qav-rules/Terminal.h"
#include "qav-rules/tools/RuleSurvey.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace qavrules {

QString SurveyCommand::description() const
{
    return QStringLiteral(
        "qav-rules survey: runs the enabled desktop alert rules for many records exactly as the alert panel runs "
        "them for one (placeholders, the output table, conversions, rejected rows, the limit of 101), and reports "
        "per rule the records it fires for, its alerts, rejected rows, errors and its time.\n"
        "It changes nothing: each record's rules run inside a transaction that is rolled back, so rules that "
        "write leave the database as it was; no action and no automation is performed, and the version checks "
        "of the panel's start (which write) are left out.\n"
        "The records: every record of Name, or --ids, or --ids-file; --sample takes some of them at random.\n"
        "Ctrl+C stops after the current record and writes the report, marked partial; the exit status is then 130, "
        "as for any program that Ctrl+C ends.\n"
        "The query of --ids runs in a transaction that is rolled back too.\n"
        "--jobs N runs the records over N connections side by side, each with its own session; the figures are the "
        "same for any N. On the embedded database each connection keeps its output rows in a temporary table of "
        "its own, so that the survey takes no lock that staff's panels wait for.\n"
        "Exit status: 0 the survey ran to its end (even when rules failed: the report shows them), 1 it could not "
        "start (the database or the query of IDs failed), 2 usage error, 3 a rule (or the query of IDs) ended its "
        "transaction: a commit, rollback, end or begin, itself or in a procedure. The survey stops there, names "
        "the rule and the record and says what may have been kept: on the embedded database nothing (the end "
        "is turned into a rollback and nothing runs after it); on SQL Server what the rules wrote for that "
        "record up to that rule. 130 Ctrl+C ended the survey early (the report is written, marked partial).");
}

void SurveyCommand::addOptions(QCommandLineParser &parser)
{
    addConnectionOptions(parser);
    addPopulationOptions(parser);
    parser.addOptions({
        {QStringLiteral("json"), QStringLiteral("Print every figure as one JSON object instead of the table.")},
        {QStringLiteral("html"), QStringLiteral("Also write the report as a page with charts to FILE (a new file)."),
         QStringLiteral("FILE")},
    });
    addJobsOption(parser);
}

int SurveyCommand::run(const QCommandLineParser &parser)
{
    qav::ConnectionTarget database = target(parser);
    if (database.server.isEmpty())
        return fail(UsageError, QStringLiteral("--server is required (see survey --help)"));
    // An empty text means that the options for the records fit together; otherwise it is the
    // message for the user.
    if (const QString wrong = populationOptionsWrong(parser); !wrong.isEmpty())
        return fail(UsageError, wrong);
    // A count below 1 stands for an option value that cannot be used.
    const int jobs = jobCount(parser);
    if (jobs < 1)
        return fail(UsageError, QStringLiteral("--jobs takes a number of connections, 1 to %1").arg(MaximumJobs));
    const QString htmlPath = parser.value(QStringLiteral("html"));
    // Tested before the run, so that a long survey does not end only to find its file name taken.
    // The file itself is created after the report is printed.
    if (!htmlPath.isEmpty() && QFileInfo::exists(htmlPath))
        return fail(UsageError, QStringLiteral("%1 exists already; name a new file").arg(htmlPath));

    // Has to outlive db, which is given a reference to it.
    CollectingPlatform platform;
    qav::modSubroutines db(platform);
    database.password = password(database.server);
    if (!openForSurvey(db, platform, database))
        return databaseFailed(platform);
    QString source, error;
    int exitCode = Success;
    // Without a list, population() has set exitCode, which is returned unchanged. The two codes
    // passed in let a database failure be told from a query of IDs that ended its transaction.
    const std::optional<QStringList> ids
        = population(parser, db.connection(), &source, &exitCode, {DatabaseFailed, RulesFailed});
    if (!ids)
        return exitCode;
    RuleSurvey survey(db, platform);
    // The rules are read over the first connection before the jobs open theirs, so a failure here
    // opens no further ones.
    if (!survey.readRules(&error))
        return fail(DatabaseFailed, QStringLiteral("the rules could not be read: ") + error);
    if (!survey.setJobs(jobs, database, &error))
        return fail(DatabaseFailed, QStringLiteral("the connections of the jobs could not be opened: ") + error);

    // The bar's clock starts with its construction, so the rate and the time left do not include
    // the password prompt or the opening of connections. The lambda holds the bar by reference, so
    // it has to exist until survey.run() returns.
    ProgressBar bar;
    if (progressShown())
        survey.progress = [&bar](int done, int total) { bar.show(done, total); };
    // Installed this late on purpose of order: until here Ctrl+C keeps its usual effect and ends
    // the program at once, for example at the password prompt.
    catchInterrupt();
    survey.stopRequested = interruptRequested;
    const QDateTime started = QDateTime::currentDateTime();
    SurveyReport report = survey.run(*ids);
    if (progressShown())
        bar.end(report.surveyed, report.planned);
    // These fields describe where the figures come from. They are filled in here because the
    // connection target and the source of the IDs are known to this method.
    report.server = database.server;
    report.database = database.database;
    report.imisUser = database.imisUser;
    report.populationSource = source;
    report.started = started;
    // Records were planned but none was surveyed, so there are no figures to print. A transaction
    // ended by a rule is let through, because its report is still written and has its own status
    // below. An empty population passes too, with planned at 0.
    if (report.planned > 0 && report.surveyed == 0 && !report.transactionEnded)
        return fail(DatabaseFailed, report.stopReason);

    if (parser.isSet(QStringLiteral("json")))
        print(QString::fromUtf8(QJsonDocument(surveyJson(report)).toJson(QJsonDocument::Indented)).trimmed());
    else
        printTo(stdout, surveyText(report));
    // Comes after the printed report, so the figures are already out if the file cannot be
    // written.
    if (!htmlPath.isEmpty() && !writeNewFile(htmlPath, surveyHtml(report).toUtf8(), &error))
        return fail(DatabaseFailed, error);
    // Tested before the interruption, so this status wins if both apply.
    if (report.transactionEnded)
        return fail(RulesFailed, report.stopReason);
    return report.interrupted() ? Interrupted : Success;
}

} // namespace qavrules
