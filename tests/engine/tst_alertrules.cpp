// Reading and running the alert rules, collecting, ordering and paging the
// alerts, without the panel's widgets, against a real embedded database.

#include "data/modSubroutines.h"
#include "engine/AlertRules.h"
#include "platform/TextRules.h"
#include "support/AcknowledgedHost.h"
#include "support/RecordingPlatform.h"
#include "support/TestDatabase.h"

#include <QTest>

using namespace qav;
using qav::test::RecordingPlatform;
using qav::test::acknowledgedHostChange;
using qav::test::TestDatabase;
using qav::sql::Dialect;

// Lets the dialect be a column of a test table and be fetched again by its type. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(qav::sql::Dialect)

namespace {

// Holds what one test needs to run rules: a database, a platform that records message boxes, and
// the two objects under test. A test makes its own, so boxes and alerts of another test cannot
// show up in its checks.
struct Fixture
{
    Fixture() : module(platform), rules(module)
    {
        db.run(acknowledgedHostChange());
        // Rules see the login as CLERK, without the ending; placeholdersReachTheDatabase() relies
        // on this. It is set before the connection is opened.
        module.CalculateAuthID(QStringLiteral("CLERK_i"), QStringLiteral("IMIS"));
        // Ends the whole program, since without a connection the tests would fail one after
        // another with misleading messages.
        if (!module.InitializeConnection(db.server(), "IMIS", "qav", "pw", 5))
            qFatal("the test database does not start");
    }

    // Adds a rule; returns its sequence number.
    int addRule(const QString &criteria, const QString &type = QStringLiteral("SQL"), int enabled = 1,
                const QString &group = QString())
    {
        // Criteria are SQL texts that contain quotes themselves, so they go in as literals made by
        // sqlLiteral. An empty group is stored as empty text and not as NULL, which matters for
        // the reading of rules.
        db.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) "
                              "values (%1, %2, %3, %4)")
                   .arg(text::sqlLiteral(criteria))
                   .arg(enabled)
                   .arg(text::sqlLiteral(type), text::sqlLiteral(group)));
        // Takes the highest number as that of the row just added, which holds as long as the
        // numbers rise with each insert.
        return int(db.run(QStringLiteral("select max(SEQN) from tqav_AlertDefinitions")).first().rows.first().first().integerValue());
    }

    void runFor(const QString &id)
    {
        // The rules are read again for each run, so a test can change the definitions between two
        // runs. The alerts are left in collecting order, as nothing sorts them here.
        rules.RunAlertRules(rules.ReadAlertRules(), id);
    }

    QStringList keywords() const
    {
        QStringList list;
        // Goes by count and not by the size of the array: positions past it may still hold texts
        // of rejected rows.
        for (int i = 0; i < rules.alerts().count; ++i)
            list.append(rules.alerts().entries[size_t(i)].sKeyword);
        return list;
    }

    // Members are built in this order. The module is given the platform, and the rules are given
    // the module, so each must come after the one it uses.
    TestDatabase db;
    RecordingPlatform platform;
    modSubroutines module;
    AlertRules rules;
};

// A rule row giving one alert with the keyword and the other columns given.
QString alertRow(const QString &keyword, const QString &more = QString())
{
    // Keyword and description are what a row needs at least to become an alert. The keyword is put
    // between quotes as it is, so it must not contain one; further columns are appended after the
    // replacement, so a percent sign in them is harmless.
    return QStringLiteral("select '%1' as KEYWORD, 'details' as DESCRIPTION").arg(keyword)
           + (more.isEmpty() ? QString() : QStringLiteral(", ") + more);
}

} // namespace

class tst_AlertRules : public QObject
{
    Q_OBJECT

private slots:
    void placeholders_data()
    {
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("login");
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("expected");
        // Replacement goes by characters and not by words, so @idx becomes '7'x. It is a single
        // pass: the @id inside an inserted login such as me@idle is not replaced again. In code
        // the value comes with quotes around it, inside a literal without them, and comments stay
        // untouched.
        struct Case
        {
            const char *name;
            QString criteria, id, login, expected;
        };
        // Texts that both servers read alike.
        const Case both[] = {
            {"all five", "{id} {user} @psId @id @sUserName", "101", "CLERK", "'101' 'CLERK' '101' '101' 'CLERK'"},
            {"any letter case", "{ID} {User} @PSID @ID @SUSERNAME", "7", "u", "'7' 'u' '7' '7' 'u'"},
            {"inside longer words", "x{id}y @idx", "7", "u", "x'7'y '7'x"},
            {"@@IDENTITY is changed too", "select @@IDENTITY", "7", "u", "select @'7'ENTITY"},
            {"quotes doubled", "where ID = {id} and U = {user}", "O'Neil", "d'Arcy",
             "where ID = 'O''Neil' and U = 'd''Arcy'"},
            {"inserted login is not scanned again", "{id} {user}", "1", "me@idle", "'1' 'me@idle'"},
            {"inserted ID is not scanned again", "{id}", "{user}", "x", "'{user}'"},
            {"no placeholder", "select 1", "1", "x", "select 1"},
            {"not in a block comment", "select {id} /* {id} @ID */, @id", "7", "u", "select '7' /* {id} @ID */, '7'"},
            {"not in a line comment", "select {id} -- for {user}\n, {user}", "7", "u",
             "select '7' -- for {user}\n, 'u'"},
            {"unclosed block comment runs to the end", "select {id} /* {id}", "7", "u", "select '7' /* {id}"},
            {"a value cannot end the comment", "select 1 /* {id} */", "*/ drop table t --", "u",
             "select 1 /* {id} */"},
            {"comment openers in literals and names", "select '--{id}', [/*{user}], \"-- @id\"", "7", "u",
             "select '--7', [/*'u'], \"-- '7'\""},
            {"placeholder touching a comment", "{id}--{id}\n{id}/*@id*/@id", "7", "u", "'7'--{id}\n'7'/*@id*/'7'"},
            {"a value in a literal stays in it", "select 'ID {id}'", "x' or 1=1 --", "u",
             "select 'ID x'' or 1=1 --'"},
            {"a quote in a \"name\" is doubled", "select \"{id}\"", "a\"b", "u", "select \"'a\"\"b'\""},
        };
        // Adds each case once for either dialect, with the same expected text. Where the two
        // servers read a text differently, the rows below give a result for each.
        for (const Case &c : both) {
            QTest::addRow("%s, SQL Server", c.name) << c.criteria << c.id << c.login << Dialect::SqlServer << c.expected;
            QTest::addRow("%s, SQLite", c.name) << c.criteria << c.id << c.login << Dialect::Sqlite << c.expected;
        }
        // SQL Server's block comments nest, SQLite's end at the first "*/".
        const QString nested = QStringLiteral("/* a /* b */ {id} */ {id}");
        QTest::newRow("nested comment, SQL Server") << nested << "*/ drop table t --" << "u" << Dialect::SqlServer
                                                    << "/* a /* b */ {id} */ '*/ drop table t --'";
        QTest::newRow("nested comment, SQLite") << nested << "7" << "u" << Dialect::Sqlite
                                                << "/* a /* b */ '7' */ '7'";
        // [names]: SQL Server doubles "]"; SQLite's have no escape, so the
        // placeholder stays; SQLite also quotes `names`.
        QTest::newRow("[name] holding ], SQL Server") << "select [{id}]" << "a]b" << "u" << Dialect::SqlServer
                                                      << "select ['a]]b']";
        // Inserting a]b would end the name after the a, and the rest would become code. Without a
        // "]" in the value the placeholder is replaced, as the case with comment openers in names
        // shows.
        QTest::newRow("[name] holding ], SQLite") << "select [{id}]" << "a]b" << "u" << Dialect::Sqlite
                                                  << "select [{id}]";
        QTest::newRow("`name`, SQLite") << "select `/*@psid`" << "7" << "u" << Dialect::Sqlite << "select `/*'7'`";
        QTest::newRow("` is no quote on SQL Server") << "select `/*@psid`" << "7" << "u" << Dialect::SqlServer
                                                     << "select `/*@psid`";
    }
    void placeholders()
    {
        QFETCH(QString, criteria);
        QFETCH(QString, id);
        QFETCH(QString, login);
        QFETCH(Dialect, dialect);
        QFETCH(QString, expected);
        // The replacement needs neither a connection nor a Fixture; the dialect is handed in.
        QCOMPARE(AlertRules::replacePlaceholders(criteria, id, login, dialect), expected);
    }

    void tooltipDefault_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("tooltip");
        // The text is cut at the first carriage return and " (more)" is added to show that
        // something follows.
        QTest::newRow("first line and more") << "0123456789\rsecond" << "0123456789 (more)";
        // A break at the very start would leave nothing before " (more)", so the description is
        // used whole.
        QTest::newRow("carriage return first") << "\rsecond" << "\rsecond";
        QTest::newRow("one line") << "only" << "only";
        QTest::newRow("line feed is not the break") << "a\nb" << "a\nb";
    }
    void tooltipDefault()
    {
        QFETCH(QString, description);
        QFETCH(QString, tooltip);
        QCOMPARE(AlertRules::defaultTooltip(description), tooltip);
    }

    void readsEnabledDesktopRulesOnly()
    {
        Fixture f;
        f.addRule(alertRow("a"));
        f.addRule(alertRow("disabled"), "SQL", 0);
        f.addRule(alertRow("web"), "SQL", 1, "web");
        // Written directly, because addRule() stores an empty group and not NULL. A rule whose
        // group is NULL is not read.
        f.db.run("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) values ('x', 1, 'SQL', null)");
        f.addRule(alertRow("b"), "SQLSilent");
        const QList<AlertRule> rules = f.rules.ReadAlertRules();
        // Of the five rules, a disabled one, one for the web and one with a NULL group drop out.
        // The two that are left and the empty slot make three.
        QCOMPARE(rules.size(), 3); // one empty slot past the last rule
        QCOMPARE(rules[0].AlertType, QStringLiteral("SQL"));
        QCOMPARE(rules[1].AlertType, QStringLiteral("SQLSilent"));
        QCOMPARE(rules[2].AlertType, QString());
        QCOMPARE(rules[2].Seqn, 0);
    }

    void noRulesStillReadsOutputRows()
    {
        Fixture f;
        // The list has two slots even when there is no rule, as many as for a single one.
        QCOMPARE(f.rules.ReadAlertRules().size(), 2);
        f.db.run("insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Keyword, Description) values (51, '9', 'left over', 'd')");
        // Rows that the panel's own connection wrote are read back; the run
        // starts by deleting them, so none of an earlier run survive.
        f.runFor("9");
        QCOMPARE(f.rules.alerts().count, 0);
    }

    void nullRuleColumnsAreReported()
    {
        Fixture f;
        f.db.run("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) values (null, 1, 'SQL', '')");
        const QList<AlertRule> rules = f.rules.ReadAlertRules();
        // The NULL is reported once and the reading goes on; the caller still gets a list and not
        // an exception.
        QCOMPARE(rules.size(), 2);
        QCOMPARE(f.platform.boxes.size(), 1);
        QVERIFY(f.platform.boxes.first().text.contains("in QAV.ctlQAV.ReadAlertRules at line 190"));
    }

    void ruleTypesAreExact()
    {
        Fixture f;
        f.addRule(alertRow("upper"), "SQL");
        f.addRule(alertRow("lower"), "sql");
        f.addRule(alertRow("blank"), "SQL ");
        f.addRule(alertRow("silent"), "SQLSilent");
        f.runFor("1");
        // The type is compared with letter case and trailing blanks, so "sql" and "SQL " run
        // nothing. SQLSilent rules are run like SQL ones and add their alerts here.
        QCOMPARE(f.keywords(), (QStringList{"upper", "silent"}));
    }

    void presetsAndSequenceNumbers()
    {
        Fixture f;
        const int seqn = f.addRule(alertRow("plain"));
        f.runFor("1001");
        // The row gives just a keyword and a description. The other fields show the values set
        // beforehand: event type "ID", the ID of the run as key value, and a tooltip made from the
        // description.
        const AlertOutput &a = f.rules.alerts().entries[0];
        QCOMPARE(a.lSeqn, seqn);
        QCOMPARE(a.sEventType, QStringLiteral("ID"));
        QCOMPARE(a.sKeyValue, QStringLiteral("1001"));
        QCOMPARE(a.sTooltipText, QStringLiteral("details"));
        QCOMPARE(a.sImisUser, QString());
    }

    void placeholdersReachTheDatabase()
    {
        Fixture f;
        // The placeholders stand without quotes, because the inserted value brings its own: {ID}
        // becomes 'O''Neil', which SQLite reads as O'Neil.
        f.addRule("select 'id ' || {ID} as KEYWORD, 'login ' || @sUserName as DESCRIPTION");
        f.runFor("O'Neil");
        QCOMPARE(f.keywords(), QStringList{"id O'Neil"});
        QCOMPARE(f.rules.alerts().entries[0].sDescription, QStringLiteral("login CLERK"));
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("flags"); // sound popup clipboard action
        QTest::addColumn<QString>("reportLines");
        // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
        QTest::newRow("2.5 to 2") << "'2.5' as RANK" << 2 << 0 << "0000" << "";
        QTest::newRow("3.5 to 4") << "3.5 as RANK" << 4 << 0 << "0000" << "";
        // A rank is a 16-bit number ending at 32767. A value beyond it is reported and the field
        // keeps its 0.
        QTest::newRow("rank overflow") << "40000 as RANK" << 0 << 0 << "0000" << "400";
        QTest::newRow("icon not a number") << "'x' as ICON" << 0 << 0 << "0000" << "410";
        QTest::newRow("icon negative") << "-5 as ICON" << 0 << -5 << "0000" << "";
        // The digits stand for sound, popup, clipboard and action. True and false are taken as
        // words in any case, and -1 as true like 1, which gives 1011.
        QTest::newRow("Boolean words") << "'TRUE' as PLAY_SOUND, 'false' as AUTO_POPUP, 1 as AUTO_CLIPBOARD, '-1' as AUTO_ACTION"
                                       << 0 << 0 << "1011" << "";
        // Each column that cannot be converted is reported on its own, so two bad values give two
        // reports, and both fields stay false.
        QTest::newRow("not a Boolean") << "'yes' as PLAY_SOUND, 'maybe' as AUTO_ACTION" << 0 << 0 << "0000" << "510,540";
        // NULL fails while the value is taken from the row, before the conversion, so its report
        // names a different place than a bad number does.
        QTest::newRow("NULL rank") << "null as RANK" << 0 << 0 << "0000" << "360";
        // Columns are matched without regard to letter case and applied from left to right, so the
        // second one overwrites the first.
        QTest::newRow("later column wins") << "1 as Rank, 2 as RANK" << 2 << 0 << "0000" << "";
        QTest::newRow("16-bit limits") << "32767 as RANK, -32768 as ICON" << 32767 << -32768 << "0000" << "";
        QTest::newRow("just past the limit") << "-32769 as ICON" << 0 << 0 << "0000" << "410";
        // Any number but 0 is true, negative ones too. The clipboard column is not given and stays
        // false, hence 1001.
        QTest::newRow("whole numbers as Booleans") << "2 as PLAY_SOUND, 0 as AUTO_POPUP, -7 as AUTO_ACTION" << 0 << 0
                                                   << "1001" << "";
        // A decimal is taken in its text form (15 digits), which reads 2.5.
        QTest::newRow("decimal by its text") << "2.5000000000000004 as RANK" << 2 << 0 << "0000" << "";
    }
    void conversions()
    {
        QFETCH(QString, columns);
        QFETCH(int, rank);
        QFETCH(int, icon);
        QFETCH(QString, flags);
        QFETCH(QString, reportLines);
        Fixture f;
        f.addRule(alertRow("k", columns));
        f.runFor("1");
        QCOMPARE(f.rules.alerts().count, 1); // a failed conversion does not reject the row
        const AlertOutput &a = f.rules.alerts().entries[0];
        QCOMPARE(int(a.iRank), rank);
        QCOMPARE(int(a.iIcon), icon);
        QCOMPARE(QStringLiteral("%1%2%3%4").arg(int(a.bPlaySound)).arg(int(a.bAutoPopup)).arg(int(a.bAutoClipboard))
                     .arg(int(a.bAutoAction)), flags);
        QStringList lines;
        // Collects where each report came from, in the order shown. Without boxes the joined text
        // is empty, so a row that expects nothing also proves that nothing was reported.
        for (const auto &box : f.platform.boxes) {
            QVERIFY2(box.text.contains("in QAV.ctlQAV.RunAlertRules at line "), qPrintable(box.text));
            lines.append(box.text.section("at line ", 1).section("\r\n", 0, 0));
        }
        QCOMPARE(lines.join(','), reportLines);
    }

    void rejectedRows()
    {
        Fixture f;
        // Without keyword, with an empty key value, without description: all
        // rejected. The title read from a rejected row stays at its position
        // and reaches the next alert that gives none.
        f.addRule("select 'lost title' as TITLE_TEXT, 'd' as DESCRIPTION, 'e' as CLIPBOARD_TEXT");
        // An empty key value rejects the row, although a row without that column would get the ID
        // of the run.
        f.addRule("select '' as KEY_VALUE, 'k' as KEYWORD, 'd' as DESCRIPTION");
        f.addRule("select 'k' as KEYWORD");
        f.addRule(alertRow("kept"));
        f.runFor("1");
        QCOMPARE(f.keywords(), QStringList{"kept"});
        const AlertOutput &a = f.rules.alerts().entries[0];
        // The rejected row wrote its title at position 0 without raising the count, and the kept
        // alert then took that position and gave no title of its own. The clipboard text of the
        // same rejected row must not carry over, as the next check shows.
        QCOMPARE(a.sTitleText, QStringLiteral("lost title"));
        QCOMPARE(a.sClipboardText, QString());
        // Rows rejected for a missing or empty column are dropped without a message.
        QVERIFY(f.platform.boxes.isEmpty());
    }

    void outputTableRows()
    {
        Fixture f;
        // The rule returns no row itself but writes two to the output table. The alerts are read
        // back from there for the session's own number alone, so the row stored under @@spid +
        // 1000 does not appear.
        f.addRule("insert into tqav_AlertOutput (OWNER_SPID, EVENT_TYPE, KEY_VALUE, Rank, Icon, Keyword, Description,"
                  " CLIPBOARD_TEXT, PLAY_SOUND) values (@@spid, 'ID', {id}, 3, 12, 'written', 'by the rule', null, 1);"
                  " insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Keyword, Description) values (@@spid + 1000, {id}, 'other session', 'd')");
        f.runFor("1001");
        QCOMPARE(f.keywords(), QStringList{"written"});
        const AlertOutput &a = f.rules.alerts().entries[0];
        // Rows read from the table carry -1, as they cannot be traced to the rule that wrote them.
        QCOMPARE(a.lSeqn, -1);
        QCOMPARE(a.sKeyValue, QStringLiteral("1001"));
        QCOMPARE(int(a.iRank), 3);
        QCOMPARE(int(a.iIcon), 12);
        QCOMPARE(a.sClipboardText, QString()); // NULL: no clipboard text, no error
        QVERIFY(a.bPlaySound);
        QVERIFY(f.platform.boxes.isEmpty());

        // A NULL keyword is an error while the row is read; the row is rejected.
        f.db.run("update tqav_AlertDefinitions set CRITERIA = replace(CRITERIA, '''written''', 'null')");
        f.runFor("1001");
        QCOMPARE(f.rules.alerts().count, 0);
        QCOMPARE(f.platform.boxes.size(), 1);
        QVERIFY(f.platform.boxes.first().text.contains("in QAV.ctlQAV.RunAlertRules at line 790"));
    }

    void failedDeleteShowsNoEarlierOutputRows()
    {
        Fixture f;
        f.addRule("insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Keyword, Description)"
                  " values (@@spid, {id}, 'for ' || {id}, 'd')");
        f.addRule(alertRow("returned"));
        f.runFor("A");
        // Rows that rules return come first and those from the output table after them, although
        // the writing rule was added first.
        QCOMPARE(f.keywords(), (QStringList{"returned", "for A"}));

        // The earlier rows can no longer be deleted: the rows of A are still
        // there when the rules run for B, and must not be shown under B.
        f.db.run("create trigger keep_output before delete on tqav_AlertOutput"
                 " begin select raise(abort, 'database or disk is full'); end");
        f.runFor("B");
        // Rows for A and for B are both in the table now under the same session. As they cannot be
        // told apart, none are read back; the rule that returns its row directly still counts.
        QCOMPARE(f.keywords(), QStringList{"returned"});
        QCOMPARE(f.platform.boxes.size(), 1);
        QVERIFY(f.platform.boxes.first().text.startsWith("database or disk is full"));
        QVERIFY(f.platform.boxes.first().text.contains("in QAV.modSubroutines.Exec_SQL_No_Return at line 110"));

        // Once the delete works again, so does reading the rows back.
        f.db.run("drop trigger keep_output");
        f.runFor("C");
        QCOMPARE(f.keywords(), (QStringList{"returned", "for C"}));
    }

    void idWithNulIsReportedAndPassedOver()
    {
        Fixture f;
        f.addRule(alertRow("for id", "{id} as LOG_TEXT"));
        f.addRule(alertRow("plain"));
        // The NUL is put in through arg, since in a literal it would be taken for the end of the
        // text.
        f.runFor(QStringLiteral("10%1 01").arg(QChar(0)));
        // Only the rule that has the ID in its statement fails. The other one is sent without it
        // and still gives its alert.
        QCOMPARE(f.keywords(), QStringList{"plain"});
        QCOMPARE(f.platform.boxes.size(), 1);
        QVERIFY(f.platform.boxes.first().text.contains("NUL character"));
        QVERIFY(f.platform.boxes.first().text.contains("in QAV.modSubroutines.FetchRS at line 110"));
    }

    void emptyCriteriaAreReported()
    {
        // As SQL Server's client refuses an empty statement, so does the
        // embedded database: the rule is reported and passed over.
        Fixture f;
        // The criteria are stored as empty text and not as NULL, so reading the rule works and the
        // refusal comes when it is run.
        f.addRule(QString());
        f.addRule(alertRow("after"));
        f.runFor("1");
        QCOMPARE(f.keywords(), QStringList{"after"});
        QCOMPARE(f.platform.boxes.size(), 1);
        QVERIFY(f.platform.boxes.first().text.contains("in QAV.modSubroutines.FetchRS at line 110"));
    }

    void failingRuleIsPassedOver()
    {
        Fixture f;
        f.addRule("select * from no_such_table");
        f.addRule(alertRow("after"));
        f.runFor("1");
        // The rule after the failing one still runs, and the failure is reported exactly once.
        QCOMPARE(f.keywords(), QStringList{"after"});
        QCOMPARE(f.platform.boxes.size(), 1);
        QVERIFY(f.platform.boxes.first().text.contains("in QAV.modSubroutines.FetchRS at line 110"));
    }

    void limitOfTheList_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("messages");
        QTest::newRow("100") << 100 << 100 << 0;
        // The list holds 101 alerts. The 101st is still stored but already brings up the message;
        // 150 rows give the same list and a single message.
        QTest::newRow("101") << 101 << 101 << 1;
        QTest::newRow("150") << 150 << 101 << 1;
    }
    void limitOfTheList()
    {
        QFETCH(int, rows);
        QFETCH(int, count);
        QFETCH(int, messages);
        Fixture f;
        // Produces the rows k1 to kN in order, so that the keyword tells which row ended up at a
        // position.
        f.addRule(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                 "select 'k' || i as KEYWORD, 'd' as DESCRIPTION, i as RANK from n").arg(rows));
        f.runFor("1");
        QCOMPARE(int(f.rules.alerts().count), count);
        QCOMPARE(f.platform.boxes.size(), messages);
        if (messages) {
            const auto &box = f.platform.boxes.first();
            QCOMPARE(box.text, QStringLiteral("Critical error!  Exceeded maximum number of alert outputs for this record!"));
            QCOMPARE(box.title, QStringLiteral("Maximum alerts exceeded"));
            QCOMPARE(box.icon, MessageIcon::Exclamation);
        }
        // The 101st alert stays at position 100; nothing moved the others.
        QCOMPARE(f.rules.alerts().entries[size_t(count - 1)].sKeyword, QStringLiteral("k%1").arg(count));
    }

    // Rows that find no free position are only counted; the alerts must be
    // those that reading every row gives, with rows that are rejected (and so
    // take no position) among them.
    void rowsPastTheFreePositions_data()
    {
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("id");
        QTest::newRow("empty list") << 0 << "1";
        QTest::newRow("60 positions taken") << 60 << "1";
        QTest::newRow("empty ID") << 60 << "";
        // The first rule fills the list completely, so not one row of the second may get in, yet
        // its rows must still be counted.
        QTest::newRow("full list") << 101 << "1";
    }
    void rowsPastTheFreePositions()
    {
        QFETCH(int, filled);
        QFETCH(QString, id);
        Fixture f;
        if (filled > 0)
            f.addRule(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                     "select 'f' || i as KEYWORD, 'd' as DESCRIPTION, 'v' as KEY_VALUE from n")
                          .arg(filled));
        // A second column of a name fills over the first unless it is NULL;
        // an empty value, or a NULL key value with an empty ID, rejects the
        // row.
        f.addRule("with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
                  "select 'k' || i as KEYWORD, "
                  "case i % 5 when 0 then null when 1 then '' else 'k' || i end as KEYWORD, "
                  "case when i % 7 = 0 then '' else 'd' end as DESCRIPTION, "
                  "case when i % 11 = 0 then '' end as EVENT_TYPE, "
                  "case when i % 13 = 0 then null when i % 17 = 0 then '' else i end as KEY_VALUE, "
                  "case when i % 19 = 0 then null else 'd' end as DESCRIPTION from n");
        QList<int> rowCounts;
        // Called for each rule that returned rows, so the last entry belongs to the second rule.
        // It must be 400 even though most of those rows found no position.
        f.rules.ruleReturned = [&](const AlertRule &, const RecordSet &rs) { rowCounts.append(rs.rowCount()); };
        f.runFor(id);

        QStringList expected;
        for (int i = 1; i <= filled; ++i)
            expected.append(QStringLiteral("f%1").arg(i));
        // Repeats the rule's case expressions in C++ and stops when the list is full. A change to
        // the SQL above needs the same change here.
        for (int i = 1; i <= 400 && expected.size() < AlertList::Capacity; ++i) {
            // A NULL key value leaves the preset ID in place, so row 13 is accepted for ID "1" and
            // rejected when the ID is empty. Row 17 has an empty text and is rejected in both
            // cases.
            const bool keyValue = i % 13 == 0 ? !id.isEmpty() : i % 17 != 0;
            // The second description is NULL for multiples of 19, and then the first one counts.
            // It is empty for multiples of 7, so row 133, which is 7 times 19, is the first to be
            // rejected for it.
            const bool description = i % 19 == 0 ? i % 7 != 0 : true; // the second fills over the first
            // Rows 1, 6, 11 and so on have an empty second keyword and drop out. For multiples of
            // 5 that keyword is NULL, so the first one stays and the row is kept.
            if (i % 5 != 1 && i % 11 != 0 && keyValue && description)
                expected.append(QStringLiteral("k%1").arg(i));
        }
        QCOMPARE(f.keywords(), expected);
        QCOMPARE(rowCounts.last(), 400);
        // NULLs are reported; the list's limit once.
        const auto full = std::count_if(f.platform.boxes.begin(), f.platform.boxes.end(), [](const auto &box) {
            return box.title == QStringLiteral("Maximum alerts exceeded");
        });
        // The NULLs give boxes of their own, so the boxes are counted by title and not in total.
        QCOMPARE(full, 1);
    }

    void sortAlerts_data()
    {
        QTest::addColumn<QString>("ranks"); // keyword:rank in collection order
        QTest::addColumn<QString>("order");
        // A rank of 0 sorts as 32767. The 3 of c moves to the front, then a with 5 passes b.
        QTest::newRow("0 ranks last") << "a:5,b:0,c:3" << "c,a,b";
        // The first position is exchanged with a later one that ranks lower: A against B does
        // nothing, A against C swaps them and gives C, B, A. B and A are equal and stay, so their
        // order is now reversed. A stable sort would give another result.
        QTest::newRow("equal ranks reversed by the exchange") << "A:5,B:5,C:1" << "C,B,A";
        QTest::newRow("negative first") << "a:1,b:-2" << "b,a";
        QTest::newRow("32767 and 0 keep their exchange order") << "a:32767,b:0,c:1" << "c,b,a";
    }
    void sortAlerts()
    {
        QFETCH(QString, ranks);
        QFETCH(QString, order);
        Fixture f;
        // Fills the list directly, without rules, so that the ranks and the order of collecting
        // are exactly those of the row.
        AlertList &list = f.rules.alerts();
        const QStringList items = ranks.split(',');
        for (int i = 0; i < items.size(); ++i) {
            list.entries[size_t(i)].sKeyword = items[i].section(':', 0, 0);
            list.entries[size_t(i)].iRank = qint16(items[i].section(':', 1).toInt());
        }
        list.count = qint16(items.size());
        f.rules.SortAlerts();
        QCOMPARE(f.keywords().join(','), order);
        QVERIFY(list.entries[size_t(items.size())].sKeyword.isEmpty()); // empty entries stay behind
    }

    void sortedFormerZeroCarries32767()
    {
        Fixture f;
        f.addRule(alertRow("zero", "0 as RANK"));
        f.runFor("1");
        f.rules.SortAlerts();
        // The 0 is replaced for sorting and not put back afterwards, so later code sees 32767.
        QCOMPARE(int(f.rules.alerts().entries[0].iRank), 32767);
    }

    void disableAlert_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("disables");
        QTest::newRow("number") << QVariant(0) << true; // 0 stands for the rule's number below
        QTest::newRow("text of the number") << QVariant(QStringLiteral("#")) << true;
        // A value that is not a whole number is ignored: the rule stays enabled and no box is
        // shown.
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("NULL") << QVariant() << false;
        QTest::newRow("not whole") << QVariant(2.5) << false;
        QTest::newRow("letters") << QVariant(QStringLiteral("x")) << false;
    }
    void disableAlert()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, disables);
        Fixture f;
        const int seqn = f.addRule(alertRow("k"));
        if (value.typeId() == QMetaType::Int)
            value = QVariant(seqn);
        else if (value.toString() == u"#")
            value = QVariant(QString::number(seqn));
        f.rules.DisableAlert(value);
        const auto rows = f.db.run(QStringLiteral("select ENABLED from tqav_AlertDefinitions where SEQN = %1").arg(seqn));
        // ENABLED is read from the database and must still be set for the values that do not
        // disable.
        QCOMPARE(rows.first().rows.first().first().booleanValue(), !disables);
        QVERIFY(f.platform.boxes.isEmpty());
    }

    void pageDisplay_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("more");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // A page shows five alerts, so the last possible start is the count less 4: 12 alerts give
        // 8. The total in parentheses appears when they do not fit on one page.
        QTest::newRow("12, first page") << 12 << 1 << "1-5 (12)" << 8 << true << 1 << 5;
        QTest::newRow("12, last page") << 12 << 8 << "8-12 (12)" << 8 << true << 8 << 12;
        QTest::newRow("12, third position") << 12 << 3 << "3-7 (12)" << 8 << true << 3 << 7;
        // Five alerts fit on one page: the total is left out, the maximum is 1 and the spinner is
        // disabled.
        QTest::newRow("5") << 5 << 1 << "1-5" << 1 << false << 1 << 5;
        QTest::newRow("6") << 6 << 1 << "1-5 (6)" << 2 << true << 1 << 5;
        // An empty list gives first 1 and last 0, so a loop from first to last shows nothing.
        QTest::newRow("none") << 0 << 1 << "1-0" << 1 << false << 1 << 0;
        // With 8 alerts the last start is 4. A position of 6 is past it and goes back to 1, not to
        // 4.
        QTest::newRow("position beyond the new last page") << 8 << 6 << "1-5 (8)" << 4 << true << 1 << 5;
        QTest::newRow("no position yet") << 12 << 0 << "1-5 (12)" << 8 << true << 1 << 5;
        QTest::newRow("last possible position kept") << 10 << 6 << "6-10 (10)" << 6 << true << 6 << 10;
    }
    void pageDisplay()
    {
        QFETCH(int, count);
        QFETCH(int, value);
        QFETCH(QString, more);
        QFETCH(int, maximum);
        QFETCH(bool, enabled);
        QFETCH(int, first);
        QFETCH(int, last);
        const PageDisplay page = qav::pageDisplay(qint16(count), value);
        QCOMPARE(page.moreText, more);
        QCOMPARE(page.spinnerMaximum, maximum);
        QCOMPARE(page.spinnerEnabled, enabled);
        QCOMPARE(page.first, first);
        QCOMPARE(page.last, last);
        // The spinner takes the corrected position, so it agrees with the alerts that are shown.
        QCOMPARE(page.spinnerValue, first);
    }

    void versionText()
    {
        QCOMPARE(panelVersionText(2, 1, 20), QStringLiteral("QAV Version 2.01.0020"));
        // The middle part always has two digits: 1 becomes 01, and of 123 the last two are used.
        // The last part is filled up to four digits.
        QCOMPARE(panelVersionText(2, 123, 7), QStringLiteral("QAV Version 2.23.0007"));
    }
};

QTEST_GUILESS_MAIN(tst_AlertRules)
#include "tst_alertrules.moc"
