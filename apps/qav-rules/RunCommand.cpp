/*
 * Runs the enabled desktop rules once for a single ID and prints the outcome in one of four forms:
 * the alerts or a check of the rules, each as text or as JSON. run() tests the options, opens the
 * database and has runRules() gather everything into one RunResult; the printers then read that
 * result alone and run no statement themselves. Alerts reach JSON through JsonObjectSink, which
 * receives the fields one by one from the engine's writeAlertFields(). Errors, start-up messages
 * and the statement trace go to stderr, apart from the results.
 */
#include "qav-rules/RunCommand.h"

#include "data/StatementLog.h"
#include "engine/AlertFields.h"
#include "qav-rules/tools/RuleRun.h"

#include <QJsonArray>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

// An alert's fields into a JSON object, one level of objects deep (the
// action).
class JsonObjectSink : public qav::AlertFieldSink
{
public:
    // The finished outer object. alertJson() adds to it directly once the fields are written, so a
    // nested object has to be closed by then to be part of it.
    QJsonObject object;

    // The four setters write through current(), so the same call lands in the outer object or in
    // the nested one, depending on whether beginObject() is still open.
    void text(QLatin1StringView name, const QString &value) override { current().insert(name, value); }
    void number(QLatin1StringView name, qint64 value) override { current().insert(name, value); }
    void flag(QLatin1StringView name, bool value) override { current().insert(name, value); }
    void null(QLatin1StringView name) override { current().insert(name, QJsonValue::Null); }
    // The nested object is built apart and joins the outer one in endObject(). There is room for
    // one level: a second beginObject() before endObject() would discard the fields collected
    // since the first.
    void beginObject(QLatin1StringView name) override
    {
        // The view does not own its characters, so the name passed in has to stay alive until
        // endObject() uses it as the key.
        m_innerName = name;
        m_inner.emplace();
    }
    // Needs an open beginObject(), because it dereferences m_inner without testing it.
    void endObject() override
    {
        // The insertion comes before the reset, which destroys the nested object; after the reset,
        // current() leads to the outer object again.
        object.insert(m_innerName, *m_inner);
        m_inner.reset();
    }

private:
    QJsonObject &current() { return m_inner ? *m_inner : object; }

    QLatin1StringView m_innerName;
    std::optional<QJsonObject> m_inner;
};

// An lSeqn of -1 marks an alert that came from the output table and so carries no rule number of
// its own. For those the rule that wrote the row is added as writtenBy, if it is known: -1 with
// writer 12 gives "writtenBy": 12, while an alert with lSeqn 7 gets no such key.
QJsonObject alertJson(const AlertOutput &a, qint32 writtenBy)
{
    JsonObjectSink fields;
    qav::writeAlertFields(a, qav::AlertReaders::RuleAuthors, fields);
    if (a.lSeqn == -1 && writtenBy > 0)
        fields.object.insert(u"writtenBy"_s, writtenBy);
    return fields.object;
}

// Prints the alerts first, then one object per rule report with its time, then the errors that
// belong to no rule, and last the notice of a full list. The last two appear only if there is
// something to say.
void printJsonResult(const RunResult &run)
{
    // The writers are looked up by the alert's position, so both have to keep the same order.
    // value() gives 0 where no writer is recorded, which alertJson() treats as unknown.
    for (qsizetype i = 0; i < run.alerts.size(); ++i)
        printJson(alertJson(run.alerts[i], run.writers.value(i)));
    for (const RuleReport &r : run.reports) {
        QJsonObject object{{u"rule"_s, r.seqn}, {u"microseconds"_s, r.microseconds}};
        // The key is left out for a rule without errors, so a reader of the JSON can test for its
        // presence.
        if (!r.errors.isEmpty())
            object.insert(u"errors"_s, QJsonArray::fromStringList(r.errors));
        printJson(object);
    }
    if (!run.otherErrors.isEmpty())
        printJson({{u"errors"_s, QJsonArray::fromStringList(run.otherErrors)}});
    if (run.listFull)
        printJson({{u"notice"_s, qav::AlertRules::limitNotice()}});
}

void printTextResult(const RunResult &run, const QString &id)
{
    // The ID is filled in last, so a percent sign with a digit in it is not taken for a
    // placeholder.
    print(QStringLiteral("%1 alert(s) for ID %2").arg(run.alerts.size()).arg(id));
    if (!run.alerts.isEmpty())
        print(QStringLiteral("Flags [SPCA], what an alert does by itself when the rules run: S beeps, P pops up its "
                             "details, C copies its text, A performs its action; - not"));
    for (qsizetype i = 0; i < run.alerts.size(); ++i) {
        const AlertOutput &a = run.alerts[i];
        // Starting from a QString makes each + append a character; adding the bare character
        // constants would add their codes as numbers. An alert that beeps and copies its text, and
        // does nothing else, shows as S-C-.
        const QString flags = QString(a.bPlaySound ? u'S' : u'-') + (a.bAutoPopup ? u'P' : u'-')
                              + (a.bAutoClipboard ? u'C' : u'-') + (a.bAutoAction ? u'A' : u'-');
        const qint32 writer = run.writers.value(i);
        // Three cases: an output table row with a known writer names that rule, one without is
        // labelled as output table only, and any other alert is labelled with its own rule number
        // and name.
        const QString rule = a.lSeqn == -1 && writer > 0 ? QStringLiteral("output table, written by ")
                                                               + ruleLabel(writer, run.names.value(writer))
                             : a.lSeqn == -1 ? QStringLiteral("output table")
                                             : ruleLabel(a.lSeqn, run.names.value(a.lSeqn));
        // The numbers go in first and the three texts together in one call, which replaces their
        // placeholders in a single pass. A keyword containing something like %5 is therefore
        // printed as it stands.
        print(QStringLiteral("%1. rank %2  icon %3  %4  [%5]  %6")
                  .arg(i + 1)
                  .arg(a.iRank)
                  .arg(a.iIcon)
                  .arg(cell(a.sKeyword), flags, rule));
        print(QStringLiteral("    tooltip: ") + cell(a.sTooltipText));
        print(QStringLiteral("    description: ") + cell(a.sDescription));
        if (!a.sTitleText.isEmpty())
            print(QStringLiteral("    title: ") + cell(a.sTitleText));
        if (!a.sClipboardText.isEmpty())
            print(QStringLiteral("    clipboard: ") + cell(a.sClipboardText));
        if (!a.sActionText.isEmpty())
            print(QStringLiteral("    action (%1): %2").arg(cell(a.sActionType), cell(a.sActionText)));
    }
    // The times are listed for each report, so a rule that ran without giving an alert is shown
    // here too.
    print(QStringLiteral("rules:"));
    for (const RuleReport &r : run.reports)
        print(QStringLiteral("  %1: %2").arg(ruleLabel(r.seqn, run.names.value(r.seqn)), duration(r.microseconds)));
}

// The check of every enabled desktop rule: its time, the columns the panel
// does not read, the rows it rejects; rules of a type the panel does not run.
void printCheckResult(const RunResult &run, const QString &id)
{
    // Goes through the rules and looks up the report of each, unlike printTextResult(), which goes
    // through the reports. That is how a rule that did not run gets a line.
    print(QStringLiteral("%1 enabled desktop rule(s) checked for ID %2").arg(run.rules.size()).arg(id));
    for (const qav::AlertRule &rule : run.rules) {
        const RuleReport *report = run.reportOf(rule.Seqn);
        const QString label = ruleLabel(rule.Seqn, run.names.value(rule.Seqn));
        // No report means that the rule was not run. The pointer must not be used past this point
        // in that case, hence the continue.
        if (!report) {
            print(QStringLiteral("%1: not run, the panel runs only the types SQL and SQLSilent (type \"%2\")")
                      .arg(label, cell(rule.AlertType)));
            continue;
        }
        print(QStringLiteral("%1: %2").arg(label, duration(report->microseconds)));
        if (!report->unreadColumns.isEmpty())
            print(QStringLiteral("    columns the panel does not read: ") + report->unreadColumns.join(u", "));
        for (const QString &row : report->rejectedRows)
            print(QStringLiteral("    row rejected: ") + row);
        for (const QString &error : report->errors)
            print(QStringLiteral("    error: ") + error);
    }
    // Rows rejected from the output table are held by the run and not by a rule's report, so they
    // follow after the last rule.
    for (const QString &row : run.outputRejected)
        print(QStringLiteral("output table: row rejected: ") + row);
}

// The JSON form of printCheckResult(), one object per rule. The lists unreadColumns and
// rejectedRows are present even when empty, whereas errors appears only if there are some.
void printJsonCheck(const RunResult &run)
{
    for (const qav::AlertRule &rule : run.rules) {
        QJsonObject object{
            {u"rule"_s, rule.Seqn}, {u"name"_s, run.names.value(rule.Seqn)}, {u"type"_s, rule.AlertType}};
        if (const RuleReport *report = run.reportOf(rule.Seqn)) {
            object.insert(u"microseconds"_s, report->microseconds);
            object.insert(u"unreadColumns"_s, QJsonArray::fromStringList(report->unreadColumns));
            object.insert(u"rejectedRows"_s, QJsonArray::fromStringList(report->rejectedRows));
            if (!report->errors.isEmpty())
                object.insert(u"errors"_s, QJsonArray::fromStringList(report->errors));
        } else {
            // Marks a rule without a report; such an object has no time and no lists.
            object.insert(u"run"_s, false);
        }
        printJson(object);
    }
    // Nested as outputTable with rejectedRows inside, so that this line cannot be mistaken for one
    // of a rule, which has the key "rule".
    if (!run.outputRejected.isEmpty())
        printJson(
            {{u"outputTable"_s, QJsonObject{{u"rejectedRows"_s, QJsonArray::fromStringList(run.outputRejected)}}}});
}

// Each error once, on stderr, with the rule it belongs to; the notice of the
// full list too, which is no error.
void printErrors(const RunResult &run)
{
    // Kept out of RunResult's errors, so a full list by itself adds nothing to the error lines
    // below.
    if (run.listFull)
        printTo(stderr, QStringLiteral("qav-rules: %1\n").arg(qav::AlertRules::limitNotice()));
    for (const RuleReport &r : run.reports) {
        for (const QString &error : r.errors)
            printTo(stderr,
                    QStringLiteral("qav-rules: %1: %2\n").arg(ruleLabel(r.seqn, run.names.value(r.seqn)), error));
    }
    for (const QString &error : run.otherErrors)
        printTo(stderr, QStringLiteral("qav-rules: %1\n").arg(error));
}

// A plain function without state, handed to setStatementLogger() by run(). The statement passes
// through cell() like other database text that is printed.
void traceStatement(const qav::StatementLogEntry &entry)
{
    printTo(stderr, QStringLiteral("sql %1: %2 -> %3\n").arg(entry.helper, cell(entry.statement), entry.outcome()));
}

} // namespace

QString RunCommand::description() const
{
    return QStringLiteral(
        "Runs the enabled desktop alert rules for one iMIS ID as the alert panel does and prints the alerts in "
        "display order. The SQL password comes from QAV_SQL_PASSWORD or a prompt (none for the embedded database, "
        "which checks none), never from the command line.\n"
        "Exit status: 0 every rule ran, 1 the database could not be opened or failed its checks, 2 usage error, "
        "3 a rule failed.\n"
        "Commands: run (the default), check (the same as --check), survey (every rule over many records), impact "
        "(what a change of the rules does to staff, before it goes live), export and import (moving rules between "
        "databases); qav-rules COMMAND --help shows a command's options.");
}

void RunCommand::addOptions(QCommandLineParser &parser)
{
    addConnectionOptions(parser);
    // The level has the default 1, so run() can convert it even when the option is not given. The
    // ID has no default and is tested in run().
    parser.addOptions({
        {QStringLiteral("id"), QStringLiteral("The iMIS ID to run the rules for."), QStringLiteral("ID")},
        {QStringLiteral("level"), QStringLiteral("The system level for the start-up checks (default 1)."),
         QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("json"), QStringLiteral("Print one JSON object per line.")},
        {QStringLiteral("trace-sql"),
         QStringLiteral("Print every statement run, with its helper and outcome, on stderr.")},
        {QStringLiteral("check"),
         QStringLiteral("Check every enabled desktop rule instead of listing the alerts: its time, the columns it "
                        "returns that the panel does not read, and the rows the panel rejects, with the reason.")},
    });
}

// Usage errors are settled first, before a password is fetched or a connection opened. After that
// the order is fixed: open, empty the start-up messages, run the rules, print the result, print
// the errors.
int RunCommand::run(const QCommandLineParser &parser)
{
    qav::ConnectionTarget database = target(parser);
    const QString id = parser.value(QStringLiteral("id"));
    // main() takes a command word that it recognises out of the arguments, so a mistyped one such
    // as "surve" arrives here as a positional argument. Without this test it would be ignored and
    // the rules would run.
    if (!parser.positionalArguments().isEmpty())
        return fail(UsageError,
                    QStringLiteral("unknown command \"%1\" (see --help)").arg(parser.positionalArguments().first()));
    if (database.server.isEmpty() || id.isEmpty())
        return fail(UsageError, QStringLiteral("--server and --id are required (see --help)"));
    // toInt() gives 0 for text that is not a number, which could not be told from a real 0 without
    // the flag.
    bool levelIsNumber = false;
    database.level = parser.value(QStringLiteral("level")).toInt(&levelIsNumber);
    if (!levelIsNumber)
        return fail(UsageError, QStringLiteral("--level takes a whole number"));
    // Set before the database object is opened, so that the statements of the start-up can be
    // traced as well.
    if (parser.isSet(QStringLiteral("trace-sql")))
        qav::setStatementLogger(traceStatement);

    // Declared before db, which is constructed with a reference to it, and therefore destroyed
    // after it.
    CollectingPlatform platform;
    qav::modSubroutines db(platform);
    database.password = password(database.server);
    if (!openAsPanel(db, database))
        return databaseFailed(platform);
    // What the start-up said (a reminder, a warning) is not a failure of the rules.
    for (const QString &message : platform.pending)
        printTo(stderr, QStringLiteral("qav-rules: ") + message + u'\n');
    // runRules() gets the same platform. Messages left in it from the start-up could be counted
    // among the reports of the rules.
    platform.pending.clear();

    const RunResult result = runRules(db, platform, id);
    // Either the command was built as a check or the option asks for one; both lead to the same
    // printers.
    const bool check = m_alwaysCheck || parser.isSet(QStringLiteral("check"));
    const bool json = parser.isSet(QStringLiteral("json"));
    if (check && json)
        printJsonCheck(result);
    else if (check)
        printCheckResult(result, id);
    else if (json)
        printJsonResult(result);
    else
        printTextResult(result, id);
    // Runs after each of the four forms, so errors are on stderr even when the JSON on the other
    // side lists them too.
    printErrors(result);
    return result.anyErrors() ? RulesFailed : Success;
}

} // namespace qavrules
