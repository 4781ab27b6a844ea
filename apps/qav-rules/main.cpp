// qav-rules: runs the enabled desktop alert rules for one iMIS ID with the
// panel's own code and prints the alerts in display order, for rule authors
// and administrators.
//
// Exit status: 0 when every rule ran; 1 when the database could not be opened
// or failed its start-up checks; 2 for a usage error; 3 when a rule, or the
// reading of the rules or of the output table, failed.

#include "AlertRules.h"
#include "Connection.h"
#include "Platform.h"
#include "StatementLog.h"
#include "modSubroutines.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

enum ExitCode { Success = 0, DatabaseFailed = 1, UsageError = 2, RulesFailed = 3 };

// Where the panel would show a message box, the tool keeps the message to
// print it once, with the rule it belongs to. Boxes that ask are answered No:
// the tool never clears a reminder.
class CollectingPlatform : public qav::HeadlessPlatform
{
public:
    QStringList pending; // messages since the last rule finished

    qav::MessageAnswer messageBox(const QString &text, const QString &, qav::MessageIcon,
                                  qav::MessageButtons buttons) override
    {
        pending.append(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        return buttons == qav::MessageButtons::YesNo ? qav::MessageAnswer::No : qav::MessageAnswer::Ok;
    }
    qint64 startProgram(const qav::ProgramStart &) override
    {
        throw qav::Error(53, QStringLiteral("qav-rules starts no programs"), QStringLiteral("qav-rules"));
    }
};

struct Options
{
    QString server, database, user, imisUser, id;
    int level = 1;
    bool json = false;
    bool traceSql = false;
    bool check = false;
};

void printTo(FILE *stream, const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void print(const QString &line)
{
    printTo(stdout, line);
}

void printJson(const QJsonObject &object)
{
    print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

std::optional<Options> parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the enabled desktop alert rules for one iMIS ID as the alert panel does and prints the alerts in "
        "display order. The SQL password comes from QAV_SQL_PASSWORD or a prompt, never from the command line.\n"
        "Exit status: 0 every rule ran, 1 the database could not be opened or failed its checks, 2 usage error, "
        "3 a rule failed."));
    parser.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("The server value: an ODBC data source name, or sqlite:PATH."),
                                    QStringLiteral("SERVER"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("The iMIS database."),
                                      QStringLiteral("NAME"), QStringLiteral("IMIS"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The SQL login."), QStringLiteral("LOGIN"));
    const QCommandLineOption imisUser(QStringLiteral("imis-user"),
                                      QStringLiteral("The iMIS user id, from which the current login is derived."),
                                      QStringLiteral("USERID"));
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("The iMIS ID to run the rules for."),
                                QStringLiteral("ID"));
    const QCommandLineOption level(QStringLiteral("level"),
                                   QStringLiteral("The system level for the start-up checks (default 1)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object per line."));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Check every enabled desktop rule instead of listing the alerts: "
                                                  "its time, the columns it returns that the panel does not read, "
                                                  "and the rows the panel rejects, with the reason."));
    const QCommandLineOption traceSql(QStringLiteral("trace-sql"),
                                      QStringLiteral("Print every statement run, with its helper and outcome, on "
                                                     "stderr."));
    parser.addOptions({server, database, user, imisUser, id, level, json, traceSql, check});
    parser.process(app); // --help exits 0, an unknown option 1 (Qt's own)

    bool levelIsNumber = false;
    Options options{parser.value(server), parser.value(database), parser.value(user), parser.value(imisUser),
                    parser.value(id), parser.value(level).toInt(&levelIsNumber), parser.isSet(json),
                    parser.isSet(traceSql), parser.isSet(check)};
    if (options.server.isEmpty() || options.id.isEmpty()) {
        std::fputs("qav-rules: --server and --id are required (see --help)\n", stderr);
        return std::nullopt;
    }
    if (!levelIsNumber) {
        std::fputs("qav-rules: --level takes a whole number\n", stderr);
        return std::nullopt;
    }
    return options;
}

QString readPassword()
{
    if (qEnvironmentVariableIsSet("QAV_SQL_PASSWORD"))
        return qEnvironmentVariable("QAV_SQL_PASSWORD");
    if (!isatty(STDIN_FILENO))
        return {};
    std::fputs("SQL password: ", stderr);
    std::fflush(stderr);
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    QTextStream in(stdin);
    const QString password = in.readLine();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
    return password;
}

// One line of the table: control characters shown, so an alert stays a line.
QString cell(QString text)
{
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
    return text;
}

QJsonObject alertJson(const AlertOutput &a, qint32 writtenBy)
{
    QJsonObject object{{u"seqn"_s, a.lSeqn},
                       {u"eventType"_s, a.sEventType},
                       {u"keyValue"_s, a.sKeyValue},
                       {u"rank"_s, a.iRank},
                       {u"icon"_s, a.iIcon},
                       {u"keyword"_s, a.sKeyword},
                       {u"description"_s, a.sDescription},
                       {u"tooltipText"_s, a.sTooltipText},
                       {u"titleText"_s, a.sTitleText},
                       {u"clipboardText"_s, a.sClipboardText},
                       {u"clipboardDescription"_s, a.sClipboardDescription},
                       {u"actionText"_s, a.sActionText},
                       {u"actionDescription"_s, a.sActionDescription},
                       {u"actionType"_s, a.sActionType},
                       {u"logText"_s, a.sLogText},
                       {u"playSound"_s, a.bPlaySound},
                       {u"autoPopup"_s, a.bAutoPopup},
                       {u"autoClipboard"_s, a.bAutoClipboard},
                       {u"autoAction"_s, a.bAutoAction},
                       {u"imisUser"_s, a.sImisUser}};
    if (a.lSeqn == -1 && writtenBy > 0)
        object.insert(u"writtenBy"_s, writtenBy);
    return object;
}

// Which rule wrote which rows of the output table: after each rule the tool
// reads the connection's output rows (on the panel's own session, outside the
// query helpers, so that the statement log shows only what the panel runs),
// and the rows that are new belong to that rule.
class OutputWriters
{
public:
    explicit OutputWriters(qav::Connection &connection) : m_connection(connection) {}

    void ruleFinished(qint32 seqn)
    {
        QMap<QString, int> now = snapshot();
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            const int added = it.value() - m_seen.value(it.key());
            for (int i = 0; i < added; ++i)
                m_writers[it.key()].append(seqn);
        }
        m_seen = now;
    }

    // The rule that wrote the row of this alert, or 0 when none is known.
    // Identical rows of two rules go to the earlier rule first.
    qint32 takeWriter(const AlertOutput &alert)
    {
        QList<qint32> &writers = m_writers[signature(alert.sKeyValue, QString::number(alert.iRank),
                                                     QString::number(alert.iIcon), alert.sKeyword,
                                                     alert.sDescription)];
        return writers.isEmpty() ? 0 : writers.takeFirst();
    }

private:
    static QString signature(const QString &key, const QString &rank, const QString &icon, const QString &keyword,
                             const QString &description)
    {
        return QStringList{key, rank, icon, keyword, description}.join(QChar(0x1f));
    }

    QMap<QString, int> snapshot()
    {
        QMap<QString, int> rows;
        try {
            const QList<qav::SqlResult> results = m_connection.execute(
                QStringLiteral("select KEY_VALUE, Rank, Icon, Keyword, Description from tqav_AlertOutput "
                               "where OWNER_SPID = @@spid"));
            for (const qav::SqlResult &result : results) {
                for (const QList<qav::SqlValue> &row : result.rows) {
                    QStringList texts;
                    for (const qav::SqlValue &value : row)
                        texts.append(value.isNull() ? QString() : value.toDisplayText());
                    ++rows[signature(texts.value(0), texts.value(1), texts.value(2), texts.value(3), texts.value(4))];
                }
            }
        } catch (const qav::Error &) {
            // Without the table there is nothing to name; the panel's run reports it.
        }
        return rows;
    }

    qav::Connection &m_connection;
    QMap<QString, int> m_seen;
    QMap<QString, QList<qint32>> m_writers;
};

struct RuleReport
{
    qint32 seqn;
    qint64 microseconds;
    QStringList errors;
    QStringList unreadColumns; // returned, but not read by the panel
    QStringList rejectedRows;  // rows that gave no alert, with the reason
};

// A rejected row as a rule author recognises it.
QString rejectedRow(const AlertOutput &entry, const QString &reason)
{
    return QStringLiteral("%1 (KEYWORD \"%2\", DESCRIPTION \"%3\", RANK %4)")
        .arg(reason, cell(entry.sKeyword), cell(entry.sDescription.left(60)))
        .arg(entry.iRank);
}

struct RunResult
{
    qav::AlertList alerts;
    QList<qav::AlertRule> rules; // as read, the ones not run included
    QList<RuleReport> reports;
    QStringList otherErrors;
    QStringList outputRejected; // rows of the output table that gave no alert
    QList<qint32> writers; // per alert in display order
};

RunResult runRules(qav::modSubroutines &db, CollectingPlatform &platform, const QString &id)
{
    RunResult result;
    OutputWriters writers(db.connection());
    qav::AlertRules rules(db);
    rules.conversionFailed = [&](const qav::AlertRule *, const QString &column, const QString &value) {
        if (!platform.pending.isEmpty())
            platform.pending.last() += QStringLiteral(" (column %1, value \"%2\")").arg(column, cell(value));
    };
    QStringList unread, rejected;
    rules.ruleReturned = [&](const qav::AlertRule &, const qav::RecordSet &rs) {
        for (int c = 0; c < rs.columnCount(); ++c) {
            if (!qav::AlertRules::readsColumn(rs.columnName(c)))
                unread.append(rs.columnName(c));
        }
    };
    rules.entryRejected = [&](const AlertOutput &entry, const QString &reason) {
        rejected.append(rejectedRow(entry, reason));
    };
    rules.ruleFinished = [&](const qav::AlertRule &rule, qint64 microseconds) {
        result.reports.append({rule.Seqn, microseconds, platform.pending, unread, rejected});
        platform.pending.clear();
        unread.clear();
        rejected.clear();
        writers.ruleFinished(rule.Seqn);
    };
    const QList<qav::AlertRule> read = rules.ReadAlertRules();
    rules.RunAlertRules(read, id);
    // The panel's table of rules ends in a spare empty entry, which is no rule.
    for (const qav::AlertRule &rule : read) {
        if (rule.Seqn != 0)
            result.rules.append(rule);
    }
    rules.SortAlerts();
    result.otherErrors = platform.pending;
    result.outputRejected = rejected; // the output table is read after the last rule
    platform.pending.clear();

    result.alerts = rules.alerts();
    for (int i = 0; i < result.alerts.count; ++i) {
        const AlertOutput &alert = result.alerts.entries[size_t(i)];
        result.writers.append(alert.lSeqn == -1 ? writers.takeWriter(alert) : 0);
    }
    return result;
}

bool anyErrors(const RunResult &run)
{
    if (!run.otherErrors.isEmpty())
        return true;
    for (const RuleReport &report : run.reports) {
        if (!report.errors.isEmpty())
            return true;
    }
    return false;
}

void printJsonResult(const RunResult &run)
{
    for (int i = 0; i < run.alerts.count; ++i)
        printJson(alertJson(run.alerts.entries[size_t(i)], run.writers.value(i)));
    for (const RuleReport &r : run.reports) {
        QJsonObject object{{u"rule"_s, r.seqn}, {u"microseconds"_s, r.microseconds}};
        if (!r.errors.isEmpty())
            object.insert(u"errors"_s, QJsonArray::fromStringList(r.errors));
        printJson(object);
    }
    if (!run.otherErrors.isEmpty())
        printJson({{u"errors"_s, QJsonArray::fromStringList(run.otherErrors)}});
}

void printTextResult(const RunResult &run, const QString &id)
{
    print(QStringLiteral("%1 alert(s) for ID %2").arg(run.alerts.count).arg(id));
    for (int i = 0; i < run.alerts.count; ++i) {
        const AlertOutput &a = run.alerts.entries[size_t(i)];
        const QString flags = QString(a.bPlaySound ? u'S' : u'-') + (a.bAutoPopup ? u'P' : u'-')
                              + (a.bAutoClipboard ? u'C' : u'-') + (a.bAutoAction ? u'A' : u'-');
        const QString rule = a.lSeqn == -1 && run.writers.value(i) > 0
                                 ? QStringLiteral("output table, written by rule %1").arg(run.writers.value(i))
                                 : QStringLiteral("rule %1").arg(a.lSeqn);
        print(QStringLiteral("%1. rank %2  icon %3  %4  [%5]  %6")
                  .arg(i + 1).arg(a.iRank).arg(a.iIcon).arg(cell(a.sKeyword), flags, rule));
        print(QStringLiteral("    tooltip: ") + cell(a.sTooltipText));
        print(QStringLiteral("    description: ") + cell(a.sDescription));
        print(QStringLiteral("    title: ") + cell(a.sTitleText));
        if (!a.sClipboardText.isEmpty())
            print(QStringLiteral("    clipboard: ") + cell(a.sClipboardText));
        if (!a.sActionText.isEmpty())
            print(QStringLiteral("    action (%1): %2").arg(cell(a.sActionType), cell(a.sActionText)));
    }
    print(QStringLiteral("rules:"));
    for (const RuleReport &r : run.reports)
        print(QStringLiteral("  rule %1: %2 ms").arg(r.seqn).arg(double(r.microseconds) / 1000.0, 0, 'f', 1));
}

const RuleReport *reportOf(const RunResult &run, qint32 seqn)
{
    for (const RuleReport &report : run.reports) {
        if (report.seqn == seqn)
            return &report;
    }
    return nullptr;
}

// The check of every enabled desktop rule: its time, the columns the panel
// does not read, the rows it rejects; rules of a type the panel does not run.
void printCheckResult(const RunResult &run, const QString &id)
{
    print(QStringLiteral("%1 enabled desktop rule(s) checked for ID %2").arg(run.rules.size()).arg(id));
    for (const qav::AlertRule &rule : run.rules) {
        const RuleReport *report = reportOf(run, rule.Seqn);
        if (!report) {
            print(QStringLiteral("rule %1: not run, the panel runs only the types SQL and SQLSilent (type \"%2\")")
                      .arg(rule.Seqn).arg(cell(rule.AlertType)));
            continue;
        }
        print(QStringLiteral("rule %1: %2 ms").arg(rule.Seqn).arg(double(report->microseconds) / 1000.0, 0, 'f', 1));
        if (!report->unreadColumns.isEmpty())
            print(QStringLiteral("    columns the panel does not read: ") + report->unreadColumns.join(u", "));
        for (const QString &row : report->rejectedRows)
            print(QStringLiteral("    row rejected: ") + row);
        for (const QString &error : report->errors)
            print(QStringLiteral("    error: ") + error);
    }
    for (const QString &row : run.outputRejected)
        print(QStringLiteral("output table: row rejected: ") + row);
}

void printJsonCheck(const RunResult &run)
{
    for (const qav::AlertRule &rule : run.rules) {
        QJsonObject object{{u"rule"_s, rule.Seqn}, {u"type"_s, rule.AlertType}};
        if (const RuleReport *report = reportOf(run, rule.Seqn)) {
            object.insert(u"microseconds"_s, report->microseconds);
            object.insert(u"unreadColumns"_s, QJsonArray::fromStringList(report->unreadColumns));
            object.insert(u"rejectedRows"_s, QJsonArray::fromStringList(report->rejectedRows));
            if (!report->errors.isEmpty())
                object.insert(u"errors"_s, QJsonArray::fromStringList(report->errors));
        } else {
            object.insert(u"run"_s, false);
        }
        printJson(object);
    }
    if (!run.outputRejected.isEmpty())
        printJson({{u"outputTable"_s, QJsonObject{{u"rejectedRows"_s, QJsonArray::fromStringList(run.outputRejected)}}}});
}

// Each error once, on stderr, with the rule it belongs to.
void printErrors(const RunResult &run)
{
    for (const RuleReport &r : run.reports) {
        for (const QString &error : r.errors)
            printTo(stderr, QStringLiteral("qav-rules: rule %1: %2").arg(r.seqn).arg(error));
    }
    for (const QString &error : run.otherErrors)
        printTo(stderr, QStringLiteral("qav-rules: %1").arg(error));
}

void traceStatement(const qav::StatementLogEntry &entry)
{
    printTo(stderr, QStringLiteral("sql %1: %2 -> %3").arg(entry.helper, cell(entry.statement), entry.outcome()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qav-rules"));
    const std::optional<Options> options = parseOptions(app);
    if (!options)
        return UsageError;
    if (options->traceSql)
        qav::setStatementLogger(traceStatement);

    CollectingPlatform platform;
    qav::modSubroutines db(platform);
    db.EraseSysParams();
    db.CalculateAuthID(options->imisUser, options->database);
    if (!db.InitializeConnection(options->server, options->database, options->user, readPassword(),
                                 options->level)) {
        for (const QString &message : platform.pending)
            printTo(stderr, QStringLiteral("qav-rules: ") + message);
        printTo(stderr, QStringLiteral("qav-rules: the database could not be opened or failed the start-up checks"));
        return DatabaseFailed;
    }
    // What the start-up said (a reminder, a warning) is not a failure of the rules.
    for (const QString &message : platform.pending)
        printTo(stderr, QStringLiteral("qav-rules: ") + message);
    platform.pending.clear();

    const RunResult run = runRules(db, platform, options->id);
    if (options->check && options->json)
        printJsonCheck(run);
    else if (options->check)
        printCheckResult(run, options->id);
    else if (options->json)
        printJsonResult(run);
    else
        printTextResult(run, options->id);
    printErrors(run);
    return anyErrors(run) ? RulesFailed : Success;
}
