// The survey runs every rule over many records as the panel runs them for
// one, changes nothing, and reports figures that can be checked one by one on
// a small fixture: a rule that fires for half the records, one that never
// fires, one that fails for one ID, one that is slow for one ID, one that
// writes (and is rolled back), one that fills the alert list. Its page opens
// in a real browser with the figures of its JSON.

#include "qav-rules/tools/RuleRun.h"
#include "qav-rules/tools/RuleSurvey.h"
#include "qav-rules/tools/RulesDatabase.h"
#include "rules/RulesFixture.h"
#include "support/PageCheck.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace qav::test;

namespace {

// Ten records, 1001 to 1010, and the rules, numbered 1 to 9 in this order.
void makeFixture(const TestDatabase &db)
{
    db.run(acknowledgedHostChange());
    // A survey run without a choice of IDs takes the ten in Name as its population. Scratch starts
    // empty and is there to be written to, so that a row which outlived the survey would show in a
    // dump.
    db.run("create table Name (ID varchar(10) primary key); create table Scratch (ID varchar(10))");
    for (int id = 1001; id <= 1010; ++id)
        db.run(QStringLiteral("insert into Name values ('%1')").arg(id));
    // Fires for the even IDs, 1002, 1004, 1006, 1008 and 1010, so for 5 of 10 records. ID is a
    // varchar, hence the cast before the remainder.
    addRule(db, "Half", "select 'half' as KEYWORD, 'd' as DESCRIPTION from Name where ID = {id} "
                        "and cast(ID as integer) % 2 = 0");
    // Gives one row for every record, but with an empty KEYWORD. The survey counts such a row as
    // rejected, not as an alert, so the rule stays silent while still leaving a figure to check.
    addRule(db, "Never", "select '' as KEYWORD, 'no keyword' as DESCRIPTION");
    // RANK is the number 1 except for 1003, where it is a text that cannot be a rank. The row
    // itself is otherwise good, so 1003 adds both an alert and an error.
    addRule(db, "FailsOnce", "select 'k' as KEYWORD, 'd' as DESCRIPTION, "
                             "case when {id} = '1003' then 'abc' else 1 end as RANK");
    // The recursion counts to 2000000 for 1004 and stops at 1 for the other IDs. The last
    // condition, a maximum above 1, makes the slow record also the only one with an alert.
    addRule(db, "SlowOnce", "with recursive c(n) as (select 1 union all select n + 1 from c "
                            "where n < case when {id} = '1004' then 2000000 else 1 end) "
                            "select 'slow' as KEYWORD, 'd' as DESCRIPTION where (select max(n) from c) > 1");
    // Writes twice for each record: a plain table, which must be rolled back, and the alert output
    // table, whose row counts as an alert of this rule although its text selects nothing.
    addRule(db, "Writes", "insert into Scratch (ID) values ({id}); insert into tqav_AlertOutput "
                          "(OWNER_SPID, KEY_VALUE, Keyword, Description) values (@@spid, {id}, 'written', 'w')");
    // Gives 150 rows for 1010, 7 for 1009 and none for the rest, since n starts at 1 and the bound
    // there is 0. The 150 are more than the alert list takes, which puts 1010 at the limit.
    addRule(db, "Many", "with recursive c(n) as (select 1 union all select n + 1 from c where n < 150) "
                        "select 'many' as KEYWORD, 'd' as DESCRIPTION from c "
                        "where n <= case {id} when '1010' then 150 when '1009' then 7 else 0 end");
    // The last three rules are not run, for three reasons: this one is disabled, the next belongs
    // to the group "web", and "Mailer" has a type other than SQL.
    addRule(db, "Disabled", "select 'off' as KEYWORD, 'd' as DESCRIPTION", "SQL", 0);
    addRule(db, "Web", "select 'web' as KEYWORD, 'd' as DESCRIPTION", "SQL", 1, "web");
    addRule(db, "Mailer", "select 1", "Mail");
}

// Looks a rule up by name in the report's "rules" array. A rule that is absent gives an empty
// object, which the tests use both ways: to demand that a rule is listed and that one is left out.
QJsonObject ruleNamed(const QJsonObject &report, const QString &name)
{
    for (const QJsonValue &rule : report.value("rules").toArray()) {
        if (rule.toObject().value("name").toString() == name)
            return rule.toObject();
    }
    return {};
}

// Looks along the PATH under both names that packages use. An empty result means no browser, and
// the page test skips itself on it.
QString chromium()
{
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// A fresh profile each time: a profile that another browser holds (a test
// run beside this one) would hand the page over to it.
QString runChromium(const QStringList &args)
{
    // Declared before the process, so it is destroyed after it: the browser has ended by the time
    // its profile directory is removed.
    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium(), QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                          "--no-first-run", "--disable-background-networking",
                                          "--disable-component-update", "--disable-sync",
                                          "--user-data-dir=" + profile.path()}
                                  + args);
    // Waits two minutes at most. A browser that does not start gives an empty output here and no
    // error, so callers check what they get: the text of the page, or the size of the picture.
    browser.waitForFinished(120000);
    return QString::fromUtf8(browser.readAllStandardOutput());
}

} // namespace

// Qt Test calls the private slots one by one, and a slot with a _data partner once for each row of
// it. The tests that need a database make and fill their own, so none depends on what another left
// behind.
class tst_RuleSurvey : public QObject
{
    Q_OBJECT

private slots:
    // Runs the whole fixture once as JSON and checks it against figures worked out by hand from
    // the rules' texts, then runs a single record as text to check the lines that name rules.
    void figuresOfEveryRuleAndNothingChanged()
    {
        TestDatabase db;
        makeFixture(db);
        // Taken after the fixture is complete and before the survey. "Writes" inserts for each
        // record, so equal dumps show that its rows were rolled back.
        const QStringList before = dump(db);
        const ToolResult r = runRulesTool({"survey", "--server", db.server(), "--json"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(dump(db), before);

        QCOMPARE(report.value("population").toObject().value("surveyed").toInt(), 10);
        QCOMPARE(report.value("population").toObject().value("partial").toBool(), false);
        // Sorts the records by how many alerts they got. 1009 has 9: one from "FailsOnce", one
        // from "Writes" and 7 from "Many". 1010 reaches the limit. The other eight have between 2
        // and 4, as 1004 with "Half", "FailsOnce", "SlowOnce" and "Writes". None is without an
        // alert, because "FailsOnce" gives one for all ten.
        const QJsonObject buckets = report.value("alertsPerRecord").toObject();
        QCOMPARE(buckets.value("none").toInt(), 0);
        QCOMPARE(buckets.value("oneToFive").toInt(), 8);
        QCOMPARE(buckets.value("sixToHundred").toInt(), 1); // 1009
        QCOMPARE(buckets.value("atLimit").toInt(), 1);      // 1010

        // The 106 alerts of "Many" are 7 from 1009 and 99 from 1010. There "Half" and "FailsOnce"
        // have put in one each before it, so the list is full at 101 and the other 51 of its 150
        // rows are not counted.
        struct Expected { const char *name; int records; int alerts; int errors; };
        // The output table's row of 1010 finds the list full: 9 records.
        for (const Expected &e : {Expected{"Half", 5, 5, 0}, Expected{"Never", 0, 0, 0},
                                  Expected{"FailsOnce", 10, 10, 1}, Expected{"SlowOnce", 1, 1, 0},
                                  Expected{"Writes", 9, 9, 0}, Expected{"Many", 2, 106, 0}}) {
            const QJsonObject rule = ruleNamed(report, e.name);
            QVERIFY2(!rule.isEmpty(), e.name);
            QCOMPARE(rule.value("recordsWithAlerts").toInt(), e.records);
            QCOMPARE(rule.value("alerts").toInt(), e.alerts);
            QCOMPARE(rule.value("errors").toInt(), e.errors); // the limit is no error of "Many"
        }
        QCOMPARE(ruleNamed(report, "Half").value("share").toDouble(), 0.5);
        // Rejected rows are counted by reason: one row without a keyword for each of the ten
        // records, and no other reason.
        QCOMPARE(ruleNamed(report, "Never").value("rejected").toObject(), (QJsonObject{{"no KEYWORD", 10}}));
        const QJsonObject failing = ruleNamed(report, "FailsOnce");
        QCOMPARE(failing.value("firstErrorId").toString(), QStringLiteral("1003"));
        const QString firstError = failing.value("firstError").toString();
        // Only the two ends of the message are checked: the kind of failure, and the column with
        // the value that caused it. The wording between them is left open.
        QVERIFY2(firstError.startsWith("Type mismatch") && firstError.endsWith("(column RANK, value \"abc\")"),
                 qPrintable(firstError));
        // The same record must be named as slowest twice, for this rule and for whole records
        // below, since counting to 2000000 outweighs all other work in the fixture.
        QCOMPARE(ruleNamed(report, "SlowOnce").value("time").toObject().value("slowestId").toString(),
                 QStringLiteral("1004"));
        QCOMPARE(report.value("recordTime").toObject().value("slowestId").toString(), QStringLiteral("1004"));
        // "Mailer" is listed but marked as not run, whereas the disabled rule and the rule of the
        // other group do not appear at all.
        QCOMPARE(ruleNamed(report, "Mailer").value("run").toBool(), false);
        QVERIFY(ruleNamed(report, "Disabled").isEmpty());
        QVERIFY(ruleNamed(report, "Web").isEmpty());
        // These lists hold rule numbers. "FailsOnce" (10 of 10) and "Writes" (9 of 10) are over
        // half. "Half" has a share of exactly 0.5 and is left out, so the bound is strict.
        QCOMPARE(report.value("firingForMostRecords").toArray(), (QJsonArray{3, 5}));
        // "SlowOnce" and "Many" fire for one and two records, so "Never" stands alone here.
        QCOMPARE(report.value("neverFiring").toArray(), (QJsonArray{2}));
        // The nine rows that "Writes" put into the output table are counted under that rule, so
        // nothing is left for this separate figure.
        QCOMPARE(report.value("outputTable").toObject().value("alerts").toInt(), 0);

        // The table names the rules of its lists.
        const ToolResult text = runRulesTool({"survey", "--server", db.server(), "--ids", "select '1002'"});
        // With 1002 as the only record, "SlowOnce" and "Many" have nothing to fire for and join
        // "Never", while "Half" fires for 1 of 1 and moves to the other list. The line breaks in
        // the text sought make it match a whole line, so a further rule in the list would fail.
        QVERIFY2(text.out.contains("\nNever fire: rule 2 \"Never\", rule 4 \"SlowOnce\", rule 6 \"Many\"\n"),
                 qPrintable(text.out));
        QVERIFY2(text.out.contains("\nFire for more than half of the records: rule 1 \"Half\", rule 3 \"FailsOnce\", "
                                   "rule 5 \"Writes\"\n"), qPrintable(text.out));
    }

    // A time shows in the unit that shows its figures.
    void durations_data()
    {
        // Below 1000 microseconds the number is shown whole; from there on three figures are kept,
        // whatever the unit: 1234 gives 1.23, 12345 gives 12.3, and 2500000 gives 2.50 with its
        // closing zero.
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << QString::fromUtf8("0 µs");
        QTest::newRow("a few microseconds") << qint64(7) << QString::fromUtf8("7 µs");
        QTest::newRow("under a millisecond") << qint64(999) << QString::fromUtf8("999 µs");
        QTest::newRow("a millisecond") << qint64(1234) << "1.23 ms";
        QTest::newRow("tens of milliseconds") << qint64(12345) << "12.3 ms";
        QTest::newRow("seconds") << qint64(2500000) << "2.50 s";
    }
    void durations()
    {
        QFETCH(qint64, microseconds);
        QFETCH(QString, text);
        QCOMPARE(qavrules::duration(microseconds), text);
    }

    // Three ways to choose the records. The query takes 1008, 1009 and 1010. IDS stands for a path
    // that is known only once the test has made its directory.
    void population_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("records");
        QTest::newRow("query") << QStringList{"--ids", "select ID from Name where ID > '1007'"} << 3;
        QTest::newRow("file") << QStringList{"--ids-file", "IDS"} << 2;
        QTest::newRow("sample") << QStringList{"--sample", "4", "--seed", "7"} << 4;
    }
    void population()
    {
        QFETCH(QStringList, args);
        QFETCH(int, records);
        TestDatabase db;
        makeFixture(db);
        QTemporaryDir dir;
        const QString ids = dir.filePath("ids.txt");
        QFile file(ids);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A blank line and blanks around an ID must not count: this file holds two IDs, 1002 and
        // 1004.
        file.write("1002\n\n 1004 \n");
        file.close();
        // The pattern is anchored, so only an argument that is IDS as a whole becomes the path.
        args.replaceInStrings(QRegularExpression("^IDS$"), ids);
        // The same command runs twice, and each run notes its source and how many records "Half"
        // fired for. That number depends on which IDs were drawn, so a sample that came out
        // differently can show in it.
        QStringList surveyed[2];
        for (QStringList &runIds : surveyed) {
            const ToolResult r = runRulesTool(QStringList{"survey", "--server", db.server(), "--json"} + args);
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
            QCOMPARE(report.value("population").toObject().value("surveyed").toInt(), records);
            runIds << report.value("population").toObject().value("source").toString();
            runIds << QString::number(ruleNamed(report, "Half").value("recordsWithAlerts").toInt());
        }
        QCOMPARE(surveyed[0], surveyed[1]); // a seed repeats its sample
    }

    // Exit status 1 stands for IDs that cannot be read, 2 for arguments that are refused and 3 for
    // a survey whose transaction was ended. An empty committingRule adds no rule to the fixture.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("committingRule");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("query of IDs fails") << QStringList{"--ids", "select ID from Nowhere"} << "" << 1
                                            << "the IDs could not be read";
        QTest::newRow("unknown option") << QStringList{"--idz", "x"} << "" << 2 << "Unknown option";
        QTest::newRow("sample of none") << QStringList{"--sample", "0"} << "" << 2 << "--sample";
        QTest::newRow("report file exists") << QStringList{"--html", "EXISTING"} << "" << 2 << "exists already";
        // The insert follows the commit, so it is aimed at running outside the survey's
        // transaction.
        QTest::newRow("a rule commits") << QStringList{} << "commit transaction; insert into Scratch values ({id})"
                                        << 3 << "ended the survey's transaction";
    }
    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, committingRule);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        TestDatabase db;
        makeFixture(db);
        if (!committingRule.isEmpty())
            addRule(db, "Commits", committingRule);
        QTemporaryDir dir;
        const QString existing = dir.filePath("report.html");
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
        file.close();
        args.replaceInStrings(QRegularExpression("^EXISTING$"), existing);
        const ToolResult r = runRulesTool(QStringList{"survey", "--server", db.server()} + args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // Read back in all the cases, not only the one that names this file: its content must
        // still be what was there before the run.
        QFile mine(existing);
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("mine"));
        // A survey that was stopped by a rule still prints its report, and the report has to say
        // that it is incomplete.
        if (exitCode == 3)
            QVERIFY2(r.out.contains("PARTIAL"), qPrintable(r.out));
    }

    // Ctrl+C during the survey: the record under way ends, the report is
    // written, marked partial, and the exit status is 130.
    void ctrlC()
    {
        TestDatabase db;
        makeFixture(db);
        // Counting to 300000 for each record stretches the survey, so that the interrupt arrives
        // while records are still to come.
        addRule(db, "Slow", "with recursive c(n) as (select 1 union all select n + 1 from c where n < 300000) "
                            "select 'slow' as KEYWORD, 'd' as DESCRIPTION where (select max(n) from c) > 1");
        const ToolResult r = interruptRulesTool({"survey", "--server", db.server(), "--json"});
        QCOMPARE(r.exitCode, 130);
        const QJsonObject population = QJsonDocument::fromJson(r.out.toUtf8()).object().value("population").toObject();
        QVERIFY(population.value("partial").toBool());
        QCOMPARE(population.value("stopReason").toString(), QStringLiteral("interrupted"));
        // At least 1, because the record under way is finished; below 10, because otherwise the
        // survey was over before the interrupt and the test showed nothing.
        QVERIFY2(population.value("surveyed").toInt() >= 1 && population.value("surveyed").toInt() < 10,
                 qPrintable(r.out));
    }

    // Rules (numbered 10 on, named End1 on) and queries of IDs that end
    // their transaction, itself or through a procedure, in one text or over
    // several rules: the embedded database refuses the end and everything
    // after it, so the file is as it was; the survey stops with 3 and names
    // the rule and the record. Queries of IDs that write are rolled back.
    void nothingKept_data()
    {
        // A row gives rules to add, or arguments with a query of IDs. An empty err fits any error
        // text, so the rows with status 0 check only the status and the dump.
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        const QString first = "rule 10 \"End1\" ended the survey's transaction";
        const QStringList none;
        QTest::newRow("commit, begin") << QStringList{"commit transaction; begin transaction"} << none << 3 << first;
        QTest::newRow("end, begin") << QStringList{"end transaction; begin"} << none << 3 << first;
        QTest::newRow("rollback, write, begin")
            << QStringList{"rollback transaction; insert into Scratch values ({id}); begin transaction"} << none << 3
            << first;
        // The second rule opens a transaction again, so a look at the end of the record would find
        // one open. The end has to be noticed at the rule that caused it.
        QTest::newRow("over two rules") << QStringList{"commit transaction", "begin transaction"} << none << 3 << first;
        // The first rule is harmless, so the message must name number 11, "End2", and not simply
        // the first rule added.
        QTest::newRow("over three rules, a write between")
            << QStringList{"select 'k' as KEYWORD, 'd' as DESCRIPTION", "rollback transaction",
                           "insert into Scratch values ({id})", "begin transaction"}
            << none << 3 << "rule 11 \"End2\" ended";
        QTest::newRow("in a procedure") << QStringList{"exec qav_test_ends {id}"} << none << 3 << first;
        QTest::newRow("journal mode") << QStringList{"commit; pragma journal_mode = delete; begin"} << none << 3
                                      << first;
        // The query changes the IDs it returns, such as 1001 to 1001x. That is allowed and ends
        // with 0, but the dump must show the old IDs afterwards.
        QTest::newRow("query of IDs updates")
            << none << QStringList{"--ids", "update Name set ID = ID || 'x' returning ID"} << 0 << "";
        QTest::newRow("query of IDs inserts, then selects")
            << none << QStringList{"--ids", "insert into Scratch values ('x'); select ID from Name"} << 0 << "";
        QTest::newRow("query of IDs commits")
            << none << QStringList{"--ids", "commit transaction; select ID from Name"} << 3
            << "the query of IDs ended its transaction";
    }
    void nothingKept()
    {
        QFETCH(QStringList, rules);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        TestDatabase db;
        makeFixture(db);
        // The body writes before its commit and again after it, so either row would show in the
        // dump if it were kept. It leaves a transaction open, as the caller had one.
        db.run("insert into qav_procedures (name, parameters, body) values ('qav_test_ends', '@id', "
               "'insert into Scratch values (@id); commit transaction; insert into Scratch values (@id); "
               "begin transaction')");
        for (qsizetype i = 0; i < rules.size(); ++i)
            addRule(db, QStringLiteral("End%1").arg(i + 1), rules[i]);
        const QStringList before = dump(db);
        // The dump includes the journal mode. Without this check the row that switches the mode
        // could pass merely because the dump did not show it.
        QVERIFY(before.contains("wal"));
        const ToolResult r = runRulesTool(QStringList{"survey", "--server", db.server()} + args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(dump(db), before);
        // Only a rule can be blamed on a record, and 1001 is the first one surveyed. A query of
        // IDs that commits fails before there is any record to name.
        if (exitCode == 3 && !rules.isEmpty()) {
            QVERIFY2(r.err.contains("for ID 1001") && r.err.contains("nothing was kept"), qPrintable(r.err));
            QVERIFY2(r.out.contains("PARTIAL"), qPrintable(r.out));
        }
    }

    // A stop asked for after the first record gives a report of that record,
    // marked partial (Ctrl+C asks so in qav-rules).
    void stopAfterTheCurrentRecord()
    {
        TestDatabase db;
        makeFixture(db);
        // Uses the classes directly, without the program around them. The module and the survey
        // are built on the platform, so it is declared first and destroyed last.
        qavrules::CollectingPlatform platform;
        qav::modSubroutines module(platform);
        qav::ConnectionTarget target;
        target.server = db.server();
        QVERIFY(qavrules::openQuietly(module, platform, target));
        qavrules::RuleSurvey survey(module, platform);
        QString error;
        // Reads the rules in before run() is called, as a step of its own that can fail.
        QVERIFY(survey.readRules(&error));
        // Answers yes from the start, yet one record is surveyed: the question does not keep the
        // first record from running.
        survey.stopRequested = [] { return true; };
        const qavrules::SurveyReport report = survey.run({"1002", "1003", "1004"});
        QCOMPARE(report.surveyed, 1);
        QCOMPARE(report.planned, 3);
        QVERIFY(report.partial);
        QCOMPARE(report.stopReason, QStringLiteral("interrupted"));
        QVERIFY(qavrules::surveyHtml(report).contains("Partial report"));
    }

    // The page in a real browser: it renders, and each rule's row holds the
    // figures of the JSON. The screenshots stay beside the test for a look.
    void pageInABrowser()
    {
        if (chromium().isEmpty())
            QSKIP("chromium is not installed (./run installs it)");
        TestDatabase db;
        makeFixture(db);
        QTemporaryDir dir;
        const QString page = dir.filePath("survey.html");
        // Page and JSON come from one run. Times differ from run to run, so figures of two runs
        // could not be compared.
        const ToolResult r = runRulesTool({"survey", "--server", db.server(), "--json", "--html", page});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        // The page has to stand on its own: no scripts, no links and no sources to load.
        QVERIFY(!html.contains("src=") && !html.contains("href=") && !html.contains("<script"));

        const QString dom = runChromium({"--dump-dom", QUrl::fromLocalFile(page).toString()});
        QVERIFY2(dom.contains("<svg"), qPrintable(dom.left(400)));
        for (const QJsonValue &value : report.value("rules").toArray()) {
            const QJsonObject rule = value.toObject();
            // A rule that was not run, here "Mailer", has no figures to compare.
            if (!rule.value("run").toBool())
                continue;
            // The dot does not match a line break, so a row has to stand on one line of the page.
            // The match ends at the first closing tag, which keeps it from running into the next
            // row.
            const QRegularExpression row(QStringLiteral("<tr data-rule=\"%1\">(.*?)</tr>").arg(rule.value("seqn").toInt()));
            const QString cells = row.match(dom).captured(1);
            QVERIFY2(!cells.isEmpty(), qPrintable(rule.value("name").toString()));
            // Gives the text of a cell up to the next tag, and an empty text when there is no such
            // cell, which then fails the comparison.
            const auto cell = [&](const char *key) {
                return QRegularExpression(QStringLiteral("data-key=\"%1\">([^<]*)<").arg(key)).match(cells).captured(1);
            };
            const QJsonObject time = rule.value("time").toObject();
            QCOMPARE(cell("recordsWithAlerts"), QString::number(rule.value("recordsWithAlerts").toInt()));
            QCOMPARE(cell("alerts"), QString::number(rule.value("alerts").toInt()));
            QCOMPARE(cell("errors"), QString::number(rule.value("errors").toInt()));
            // The JSON holds microseconds and the page a formatted time, so the expected text is
            // made with the function that durations() tests.
            QCOMPARE(cell("median"), qavrules::duration(time.value("medianMicroseconds").toInteger()));
            QCOMPARE(cell("p95"), qavrules::duration(time.value("p95Microseconds").toInteger()));
            QCOMPARE(cell("slowestId"), time.value("slowestId").toString());
        }
        // The JSON lists this rule as the number 2; the page shows its number and name.
        const QRegularExpression neverFiring("data-key=\"neverFiring\">([^<]*)<");
        QCOMPARE(neverFiring.match(dom).captured(1), QStringLiteral("rule 2 \"Never\""));

        const QString shots = QStringLiteral(QAV_TEST_OUTPUT_DIR);
        QDir().mkpath(shots);
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString png = shots + "/survey-" + theme + ".png";
            // A picture from an earlier run would otherwise satisfy the size check below even if
            // the browser wrote none now.
            QFile::remove(png);
            QStringList args{"--screenshot=" + png, "--window-size=1000,1800"};
            if (theme == u"dark")
                args << "--force-dark-mode" << "--blink-settings=preferredColorScheme=0";
            runChromium(args << QUrl::fromLocalFile(page).toString());
            // A file that is missing has size 0, so this also catches a browser that failed; the
            // lower bound is meant to catch a picture with next to nothing in it.
            QVERIFY2(QFileInfo(png).size() > 10000, qPrintable(png));
        }

        // No accessibility fault, in a light and a dark scheme.
        if (const QString missing = axeMissing(); !missing.isEmpty()) {
            // Stands at the end of the test, so the checks above have been made even where this
            // tool is missing.
            QSKIP(qPrintable(missing));
        } else {
            const ToolResult axe = axeCheck({page});
            QVERIFY2(axe.exitCode == 0, qPrintable(axe.out + axe.err));
        }
    }
};

// Needs no display: the program under test and the browser run as processes of their own.
QTEST_GUILESS_MAIN(tst_RuleSurvey)
#include "tst_rulesurvey.moc"
