// The rule runner tells the truth: its exit status says whether every rule
// ran, each error is printed once with the rule's number (and, for a value
// that could not be taken, the column and the value), --json gives every
// field of an alert, an alert written into the output table names the rule
// that wrote it, and --trace-sql lists the statements in order.

#include "support/AcknowledgedHost.h"
#include "support/RulesTool.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using qav::test::acknowledgedHostChange;
using qav::test::runRulesTool;
using qav::test::TestDatabase;

namespace {

using Result = qav::test::ToolResult;

// Runs a program as another user, with the user's number serving as the group number too. The
// caller must be root, otherwise the switch fails and the child ends with 125 before the program
// starts. A crash is reported as -1.
Result runAs(uid_t user, const QString &program, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));
    // The inherited HOME belongs to whoever runs the tests, and the other user may have no access
    // to it.
    environment.insert(QStringLiteral("HOME"), QDir::tempPath());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // Runs in the child, after the fork and before the program is loaded, so the test process
    // keeps its own identity. The order is essential: once setuid() has given up root, the groups
    // could no longer be changed. _exit() ends the child at once, without running the exit
    // handlers it copied from the test process.
    process.setChildProcessModifier([user] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(125);
    });
    process.start(program, args);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A ready database whose start-up checks pass quietly.
void acknowledge(const TestDatabase &db)
{
    db.run(acknowledgedHostChange());
}

// Adds one enabled rule of type SQL with the given statement as its criteria. The rules are
// numbered in the order they are added, starting from 1 in a new database, and the tests rely on
// that when they look for "rule 2".
void addRule(const TestDatabase &db, const QString &criteria)
{
    QString quoted = criteria;
    // The statement is stored inside an SQL string literal, so its own quotes are doubled: select
    // 'k' is written as select ''k'' and read back as it was.
    quoted.replace(u'\'', QStringLiteral("''"));
    db.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) values ('%1', 1, "
                          "'SQL', '')")
               .arg(quoted));
}

} // namespace

// Each test builds its own database, so rule numbers start afresh and no test depends on another.
// Most then call acknowledge(), add their rules and run qav-rules once or twice against it.
class tst_QavRules : public QObject
{
    Q_OBJECT

private slots:
    void exitStatus_data()
    {
        QTest::addColumn<QString>("setup"); // rules, or a database state
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("all rules ran") << "good" << QStringList{} << 0 << "";
        // A failed rule gives 3, which keeps it apart from 1 for a database that cannot be used
        // and 2 for a wrong command line.
        QTest::newRow("a rule fails") << "bad statement" << QStringList{} << 3 << "rule 2: ";
        QTest::newRow("a value cannot be taken")
            << "bad rank" << QStringList{} << 3 << "rule 2: Type mismatch";
        // The panel's notice of the full list is no failure of a rule.
        QTest::newRow("the list is full")
            << "101 alerts" << QStringList{} << 0 << "qav-rules: Critical error!  Exceeded maximum number of alert outputs for this record!\n";
        QTest::newRow("database fails its checks") << "empty" << QStringList{} << 1 << "start-up checks";
        // --no-id is a mark for the test function, which then leaves out --id; the program does
        // not get to see it.
        QTest::newRow("no id") << "good" << QStringList{"--no-id"} << 2 << "--id are required";
    }
    void exitStatus()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        TestDatabase db(setup == u"empty" ? TestDatabase::Empty : TestDatabase::Installed);
        // Rules go into the installed database only; the empty one is meant to fail before a rule
        // is looked at.
        if (setup != u"empty") {
            acknowledge(db);
            // The good rule comes first and becomes rule 1, so whatever a setup adds below is rule
            // 2, the number that the expected messages carry.
            addRule(db, QStringLiteral("select 'fine' as KEYWORD, 'd' as DESCRIPTION"));
        }
        if (setup == u"bad statement")
            addRule(db, QStringLiteral("select from nowhere at all"));
        // RANK takes a number, and 'abc' cannot be turned into one.
        if (setup == u"bad rank")
            addRule(db, QStringLiteral("select 'k' as KEYWORD, 'd' as DESCRIPTION, 'abc' as RANK"));
        // The recursive query counts from 1 up to 100, as its last step starts from 99, and yields
        // the alerts k1 to k100. Together with the 'fine' of rule 1 that makes 101, enough to
        // bring up the notice of the full list.
        if (setup == u"101 alerts")
            addRule(db, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
                                       "select 'k' || i as KEYWORD, 'd' as DESCRIPTION from n"));
        QStringList arguments{"--server", db.server()};
        if (!args.contains("--no-id"))
            arguments << "--id" << "1001";
        const Result r = runRulesTool(arguments);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    // Counts the message instead of only looking for it: an error that is both collected and
    // logged could easily appear twice, or once on each stream.
    void eachErrorOnceWithColumnAndValue()
    {
        TestDatabase db;
        acknowledge(db);
        addRule(db, QStringLiteral("select 'k' as KEYWORD, 'd' as DESCRIPTION, 'abc' as RANK"));
        const Result r = runRulesTool({"--server", db.server(), "--id", "1001"});
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.err.count(QStringLiteral("Type mismatch")), 1);
        QVERIFY(!r.out.contains(QStringLiteral("Type mismatch")));
        QVERIFY2(r.err.contains(QStringLiteral("rule 1: Type mismatch")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("(column RANK, value \"abc\")")), qPrintable(r.err));
    }

    void jsonHasEveryFieldAndTheWritingRule()
    {
        TestDatabase db;
        acknowledge(db);
        addRule(db, QStringLiteral("select 'returned' as KEYWORD, 'd' as DESCRIPTION, 1 as RANK"));
        // The second way to raise an alert: this rule returns no rows but inserts one into the
        // output table, under the connection's number and the current ID. The program reads that
        // table back after the rules have run.
        addRule(db, QStringLiteral("insert tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Icon, Keyword, Description) "
                                   "values (@@spid, {id}, 2, 3, 'written', 'by the second rule')"));
        const Result r = runRulesTool({"--server", db.server(), "--id", "1001", "--json"});
        QCOMPARE(r.exitCode, 0);
        QList<QJsonObject> alerts;
        for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
            // A line that is not a JSON object parses to an empty one, so it is skipped here just
            // like an object that describes something other than an alert.
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.contains("keyword"))
                alerts.append(object);
        }
        // One alert from each rule. The check also protects the indexes below, since the test ends
        // here if an alert is missing.
        QCOMPARE(alerts.size(), 2);
        // The names of docs/json.md, and the three that qav-rules used before.
        const QStringList fields{"rule", "eventType", "keyValue", "rank", "icon", "keyword", "tooltip", "title",
                                 "titleText", "details", "clipboardText", "clipboardDescription", "actionText",
                                 "actionDescription", "actionType", "logText", "playSound", "autoPopup",
                                 "autoClipboard", "autoAction", "action", "imisUser",
                                 "seqn", "description", "tooltipText"};
        for (const QString &field : fields)
            QVERIFY2(alerts[0].contains(field), qPrintable(field));
        QCOMPARE(alerts[1].value("keyword").toString(), QStringLiteral("written"));
        // An alert from the output table was not returned by a rule, so rule and its older name
        // seqn are both -1. The rule that wrote the row is found in writtenBy, here 2, a field
        // that returned alerts do not have.
        QCOMPARE(alerts[1].value("rule").toInt(), -1);
        QCOMPARE(alerts[1].value("seqn").toInt(), -1);
        QCOMPARE(alerts[1].value("details").toString(), QStringLiteral("by the second rule"));
        QCOMPARE(alerts[1].value("description").toString(), QStringLiteral("by the second rule"));
        QCOMPARE(alerts[1].value("writtenBy").toInt(), 2);
        QVERIFY(!alerts[0].contains("writtenBy"));
    }

    // --check names, per rule, the columns the panel does not read and the
    // rows it rejects with the reason, rules of a type it does not run and
    // rejected rows of the output table; the rule table is left as it was.
    void checkOfEveryRule()
    {
        TestDatabase db;
        acknowledge(db);
        // Rule 1 returns two rows: a good one, and one whose keyword is missing. Colour and Extra
        // are the columns that the report must list as not read.
        addRule(db, QStringLiteral("select 'k' as KEYWORD, 'd' as DESCRIPTION, 7 as Colour, 1 as Extra union all "
                                   "select '', 'no keyword', 1, 1"));
        addRule(db, QStringLiteral("select 'k' as KEYWORD, null as DESCRIPTION"));
        // Rule 3, inserted directly because addRule() always writes the type SQL. It must be
        // reported as not run.
        db.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) "
                              "values ('select 1', 1, 'Mail', '')"));
        // Rule 4 leaves its unusable row in the output table, so the complaint appears under that
        // table's heading.
        addRule(db, QStringLiteral("insert tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Keyword, Description) "
                                   "values (@@spid, {id}, 'written', '')"));
        // Reads the whole rule table on each call, once before the check and once after it, so
        // that any change to a rule would show in the comparison.
        const auto rules = [&db] { return db.run(QStringLiteral("select * from tqav_AlertDefinitions")).first().rows; };
        const auto before = rules();

        const Result r = runRulesTool({"--server", db.server(), "--id", "1001", "--check"});
        QVERIFY2(r.out.contains(QStringLiteral("rule 1: ")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("columns the panel does not read: Colour, Extra\n")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("row rejected: no KEYWORD (KEYWORD \"\", DESCRIPTION \"no keyword\"")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("rule 3: not run")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("output table: row rejected: no DESCRIPTION (KEYWORD \"written\"")),
                 qPrintable(r.out));
        // A NULL description is reported and its row rejected too.
        QVERIFY2(r.out.contains(QStringLiteral("    row rejected: no DESCRIPTION (KEYWORD \"k\"")), qPrintable(r.out));
        // One row each from rule 1, rule 2 and the output table. Rule 3 was not run and adds none,
        // and the good row of rule 1 must not be counted.
        QCOMPARE(r.out.count(QStringLiteral("row rejected")), 3);
        QVERIFY(rules() == before);
    }

    // The text output names each rule, explains its column of flags and
    // leaves out a title that the alert does not have; --check names the
    // rules too.
    void textNamesTheRulesAndExplainsTheFlags()
    {
        TestDatabase db;
        acknowledge(db);
        // Inserted directly because addRule() gives no ALERT_ID, the name that appears in quotes
        // after the rule number. The first rule has a title and a pop-up, the second has neither,
        // so each serves as the counterpart of the other.
        db.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup, ALERT_ID) values "
                              "('select ''Hold'' as KEYWORD, ''d'' as DESCRIPTION, ''Legal'' as TITLE_TEXT, 1 as RANK, 1 as AUTO_POPUP', "
                              "1, 'SQL', '', 'LegalHold'), "
                              "('select ''Plain'' as KEYWORD, ''d'' as DESCRIPTION, 2 as RANK', 1, 'SQL', '', 'Plain')"));
        const Result r = runRulesTool({"--server", db.server(), "--id", "1001"});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(u'\n');
        // The second line of the output. value() gives an empty text where the list is too short,
        // so a missing line fails the comparison and does not abort the test.
        QCOMPARE(lines.value(1), QStringLiteral("Flags [SPCA], what an alert does by itself when the rules run: S beeps, "
                                                "P pops up its details, C copies its text, A performs its action; - not"));
        // The four places stand for S, P, C and A in that order: AUTO_POPUP = 1 fills the second
        // one and gives [-P--], while the plain rule shows [----].
        QVERIFY2(lines.contains("1. rank 1  icon 0  Hold  [-P--]  rule 1 \"LegalHold\""), qPrintable(r.out));
        QVERIFY2(lines.contains("2. rank 2  icon 0  Plain  [----]  rule 2 \"Plain\""), qPrintable(r.out));
        // Compares the complete list of title lines, so a second, empty title for the plain alert
        // would fail here.
        QCOMPARE(lines.filter(QStringLiteral("title:")), QStringList{"    title: Legal"});
        // The time differs from run to run, so the pattern fixes everything around the digits and
        // leaves their number open.
        QVERIFY2(lines.contains(QRegularExpression("^  rule 2 \"Plain\": \\d+ µs$")), qPrintable(r.out));

        const Result check = runRulesTool({"--server", db.server(), "--id", "1001", "--check"});
        // Searched in the whole output and not line by line, hence the multiline option, which
        // lets ^ and $ match at each line. The check prints this line without the indent of the
        // normal run.
        QVERIFY2(check.out.contains(QRegularExpression("^rule 1 \"LegalHold\": \\d+ µs$",
                                                       QRegularExpression::MultilineOption)), qPrintable(check.out));
    }

    void statementLogInOrder()
    {
        TestDatabase db;
        acknowledge(db);
        // The trace shows statements as they are sent: {id} = '1001' is listed as '1001' = '1001',
        // because the placeholder is replaced by the quoted ID.
        addRule(db, QStringLiteral("select 'k' as KEYWORD, 'd' as DESCRIPTION where {id} = '1001'"));
        const Result r = runRulesTool({"--server", db.server(), "--id", "1001", "--trace-sql"});
        QCOMPARE(r.exitCode, 0);
        QStringList statements = r.err.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("sql "));
        // The run itself: read the rules, clear the connection's output rows,
        // run the rule, read back the output table.
        const qsizetype start = statements.indexOf(QStringLiteral(
            "sql FetchRS: select SEQN, CRITERIA, DESCRIPTION, ALERT_TYPE from tqav_AlertDefinitions where ENABLED = 1 "
            "and RuleGroup = '' -> 1 row"));
        QVERIFY2(start >= 0, qPrintable(r.err));
        // Takes everything from there to the end, so the four statements must come in this order
        // and no fifth may follow them.
        QCOMPARE(statements.mid(start),
                 (QStringList{
                     "sql FetchRS: select SEQN, CRITERIA, DESCRIPTION, ALERT_TYPE from tqav_AlertDefinitions where "
                     "ENABLED = 1 and RuleGroup = '' -> 1 row",
                     "sql Exec_SQL_No_Return: delete from tqav_AlertOutput where OWNER_SPID = @@spid -> row count 0",
                     "sql FetchRS: select 'k' as KEYWORD, 'd' as DESCRIPTION where '1001' = '1001' -> 1 row",
                     "sql FetchRS: select * from tqav_AlertOutput where OWNER_SPID = @@spid -> 0 rows"}));
    }

    // A database made by one user and then shared (mode 0666) serves every
    // other user: the session file beside it follows the database's
    // permissions, whoever made it. Needs root to act as two other users.
    void sharedDatabaseServesOtherUsers()
    {
        if (::geteuid() != 0)
            QSKIP("acting as two other users needs root");
        QTemporaryDir dir;
        // A temporary folder is open to its creator alone, here root. Both users need to enter it
        // and to create files beside the database.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("shared.db"));

        // Plain numbers are enough: the system calls in runAs() need no account to exist under
        // them.
        constexpr uid_t Owner = 60001;
        constexpr uid_t Colleague = 60002;
        // Made by the owner and not by root, so the database file belongs to one of the two users
        // who share it.
        const Result made = runAs(Owner, QStringLiteral(QAV_HOST_PATH), {"--init-db", path, "--demo-data"});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0); // the administrator shares it

        const QStringList run{"--server", "sqlite:" + path, "--id", "1001", "--level", "5"};
        // The order is the point of the test. The colleague comes first, so the session file may
        // be made by someone who does not own the database; then the owner has to cope with that
        // file, and the colleague with what the owner left.
        for (uid_t user : {Colleague, Owner, Colleague}) {
            const Result result = runAs(user, QStringLiteral(QAV_RULES_PATH), run);
            // Checked before the exit code, so that trouble with the session file is named as such
            // and not only as a failed run.
            QVERIFY2(!result.err.contains(QStringLiteral("session file")), qPrintable(result.err));
            QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        }
    }
};

// Needs no GUI application, since the rule runner is started as a separate process in each test.
QTEST_GUILESS_MAIN(tst_QavRules)
#include "tst_qavrules.moc"
