// The impact of a change runs the rules as they are and as they would be over
// the same records and counts, on a fixture built for it, exactly what staff
// would meet differently: alerts gained on k records, lost on m, changed on
// c, a first page changed on j (not on a record whose new alert lies past
// it), a pop-up newly on a and an action newly on b; every count and example
// ID exact, the database as it was, the change never stored, whether it comes
// as a file or as another database, and the same figures for any number of
// jobs. Its page holds the figures of its JSON and passes axe-core; its exit
// statuses, the CI's thresholds and Ctrl+C.

#include "rules/RulesFixture.h"
#include "support/PageCheck.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qav::test;

namespace {

// Builds a condition such as {id} in ('1004', '1005'). The placeholder stands without quotes, and
// the IDs are joined as they are, so they must not contain a quote themselves.
QString among(const QStringList &ids)
{
    return "{id} in ('" + ids.join("', '") + "')";
}

// Ten records, 1001 to 1010. Every record has "Base" (rank 1); 1010 has six
// alerts of "Many" (rank 2) as well, so that its first page is full.
void makeFixture(const TestDatabase &db)
{
    db.run(acknowledgedHostChange());
    // SEEN is what the action of "Acts" would set, and Scratch is where the committing rule of
    // exitStatus inserts. A write to either would therefore show up in a dump.
    db.run("create table Name (ID varchar(10) primary key, SEEN integer default 0); create table Scratch (ID varchar(10))");
    for (int id = 1001; id <= 1010; ++id)
        db.run(QStringLiteral("insert into Name (ID) values ('%1')").arg(id));
    // The order of the rules counts: these six come first, "Acts" is added as the seventh and
    // "Commits" as the eighth, which is the number exitStatus looks for in the error text.
    addRule(db, "Base", "select 'Base' as KEYWORD, 'd' as DESCRIPTION, 1 as RANK");
    // The recursion counts n from 1 to 6, giving "Many 1" to "Many 6". With "Base", record 1010
    // thus has seven alerts, all ranked before the 90 of "Adds".
    addRule(db, "Many", "with recursive c(n) as (select 1 union all select n + 1 from c where n < 6) "
                        "select 'Many ' || n as KEYWORD, 'd' as DESCRIPTION, 2 as RANK from c where {id} = '1010'");
    // The rule exists but matches nothing, so that the change counts as an edit of a known rule
    // whose figure before is 0, not as a new rule.
    addRule(db, "Adds", "select 'Adds' as KEYWORD, 'd' as DESCRIPTION, 90 as RANK where 1 = 0");
    addRule(db, "Drops", "select 'Drops' as KEYWORD, 'd' as DESCRIPTION, 3 as RANK where " + among({"1004", "1005"}));
    // It has no AUTO_POPUP column yet. The change adds only that, so the same alerts stay on 1006
    // and 1007 and differ in one field.
    addRule(db, "Popup", "select 'Popup' as KEYWORD, 'd' as DESCRIPTION, 4 as RANK where " + among({"1006", "1007"}));
    // No entry of Changes touches this rule. It is there to be absent from the change file, which
    // matters only when missing rules are deleted.
    addRule(db, "Gone", "select 'Gone' as KEYWORD, 'd' as DESCRIPTION, 6 as RANK where {id} = '1009'");
}

// The changes of the file, by rule name: new criteria; "Acts" is new.
const QList<std::pair<QString, QString>> Changes{
    {"Adds", "select 'Adds' as KEYWORD, 'd' as DESCRIPTION, 90 as RANK where " + among({"1002", "1003", "1010"})},
    {"Drops", "select 'Drops' as KEYWORD, 'd' as DESCRIPTION, 3 as RANK where 1 = 0"},
    {"Popup", "select 'Popup' as KEYWORD, 'd' as DESCRIPTION, 4 as RANK, 1 as AUTO_POPUP where "
                  + among({"1006", "1007"})},
    {"Acts", "select 'Acts' as KEYWORD, 'd' as DESCRIPTION, 5 as RANK, 'SQL' as ACTION_TYPE, 1 as AUTO_ACTION, "
             "'update Name set SEEN = 1 where ID = ''{' || 'ID}''' as ACTION_TEXT where {id} = '1008'"},
};

// The change applied to a database of its own: the staging copy.
void applyChange(const TestDatabase &db)
{
    // "Acts" is the one name makeFixture does not create, so it is inserted, while the others are
    // updated in place. An update for a name that has no row would change nothing and raise no
    // error, so another new rule needs the insert branch too.
    for (const auto &[name, criteria] : Changes) {
        if (name == u"Acts")
            addRule(db, name, criteria);
        else
            db.run(QStringLiteral("update tqav_AlertDefinitions set CRITERIA = %1 where ALERT_ID = %2")
                       .arg(qav::text::sqlLiteral(criteria), qav::text::sqlLiteral(name)));
    }
}

// The staging copy's export, less "Gone", in a file.
QString changeFile(const QTemporaryDir &dir, const TestDatabase &staging)
{
    // Without a file name the export goes to standard output, where it can be filtered before it
    // is stored.
    const ToolResult exported = runRulesTool({"export", "--server", staging.server()});
    QJsonObject document = QJsonDocument::fromJson(exported.out.toUtf8()).object();
    QJsonArray rules;
    // "Gone" is left out here but stays in the staging database, so the two ways of passing the
    // change differ in this rule, and figuresOfTheChange expects the same figures from both.
    for (const QJsonValue &rule : document.value("rules").toArray()) {
        if (rule.toObject().value("ALERT_ID").toString() != u"Gone")
            rules.append(rule);
    }
    document.insert("rules", rules);
    QFile file(dir.filePath("change.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(document).toJson());
    // The QFile closes, and so flushes, when it goes out of scope on return. The path is good only
    // as long as the caller's temporary directory lives.
    return file.fileName();
}

// Output that is not JSON gives an empty object, in which every later lookup yields a default such
// as 0 or an empty string.
QJsonObject jsonOf(const ToolResult &r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// The report without what depends on the clock or on the jobs.
QJsonValue withoutTimes(const QJsonValue &value)
{
    // Arrays and objects are rebuilt by recursion, so the keys named below are dropped at every
    // depth and not just at the top of the report. Other values are returned as they are.
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(withoutTimes(item));
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object;
    const QJsonObject in = value.toObject();
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (it.key() != u"time" && it.key() != u"speed" && it.key() != u"started")
            object.insert(it.key(), withoutTimes(it.value()));
    }
    return object;
}

// Follows a dotted path one key at a time: "records.gained" takes "records", then "gained" inside
// it. A missing key gives an empty object instead of an error, and so does one whose value is not
// an object.
QJsonObject at(const QJsonObject &report, const QString &path)
{
    QJsonObject object = report;
    for (const QString &key : path.split(u'.'))
        object = object.value(key).toObject();
    return object;
}

// Keeps the order of the report. The callers compare whole lists, so the order of the example IDs
// is checked as well as their values.
QStringList examples(const QJsonObject &affected)
{
    QStringList ids;
    for (const QJsonValue &id : affected.value("examples").toArray())
        ids << id.toString();
    return ids;
}

// The live database, the staging copy with the change applied, and the change file made from that
// copy. The file lies in the temporary directory and disappears with the fixture.
struct Fixture
{
    TestDatabase live, staging;
    QTemporaryDir dir;
    QString file;
    Fixture()
    {
        makeFixture(live);
        makeFixture(staging);
        // The change must be in staging before the export that changeFile makes, or the file would
        // hold the old rules.
        applyChange(staging);
        file = changeFile(dir, staging);
    }
};

} // namespace

// Each test builds its own databases, runs the rules tool on them and reads its exit status,
// output and errors. The statuses expected here are 0 when nothing counts as a failure, 1 when the
// change does, 2 for bad arguments or unreadable input, 3 when a rule ends the transaction and 130
// after an interrupt.
class tst_RuleImpact : public QObject
{
    Q_OBJECT

private slots:
    void figuresOfTheChange_data()
    {
        QTest::addColumn<bool>("fromDatabase");
        QTest::newRow("a file") << false;
        QTest::newRow("another database") << true;
    }
    // Runs once for each way of passing the change, with a single table of expected figures for
    // both.
    void figuresOfTheChange()
    {
        QFETCH(bool, fromDatabase);
        Fixture f;
        // The pictures are taken after the fixture is complete and before the tool runs, so any
        // difference later comes from the tool.
        const QStringList liveBefore = dump(f.live), stagingBefore = dump(f.staging);
        const QStringList change = fromDatabase ? QStringList{"--rules-from", f.staging.server()} : QStringList{f.file};
        const ToolResult r = runRulesTool(QStringList{"impact", "--server", f.live.server(), "--json"} + change);
        // Without --fail-on or a limit, a change that staff would see is enough for status 1.
        QCOMPARE(r.exitCode, 1);
        // Nothing written: the change is not stored, no action ran ("Acts"
        // would set SEEN), whichever way the change came.
        QCOMPARE(dump(f.live), liveBefore);
        QCOMPARE(dump(f.staging), stagingBefore);
        const QJsonObject report = jsonOf(r);
        // All ten records must have been compared, or the counts below could be right for part of
        // them only.
        QCOMPARE(report.value("population").toObject().value("compared").toInt(), 10);

        struct Expected { const char *path; int records; int alerts; QStringList examples; };
        // The groups do not overlap: 4 gained, 2 lost and 2 changed make the 8 of alertsChanged.
        // The first page leaves out 1010 and comes to 7; two pop-ups and one action make the 3 of
        // anyStarted. Record 1009 is absent because "Gone" is kept. Alerts equal records
        // throughout, since each affected record differs in one alert.
        const QList<Expected> expected{
            {"records.alertsChanged", 8, 8, {"1002", "1003", "1004", "1005", "1006", "1007", "1008", "1010"}},
            {"records.gained", 4, 4, {"1002", "1003", "1008", "1010"}},
            {"records.lost", 2, 2, {"1004", "1005"}},
            {"records.changed", 2, 2, {"1006", "1007"}},
            {"records.firstPageChanged", 7, 7, {"1002", "1003", "1004", "1005", "1006", "1007", "1008"}},
            {"records.newErrors", 0, 0, {}},
            {"automation.started.popups", 2, 2, {"1006", "1007"}},
            {"automation.started.sqlActions", 1, 1, {"1008"}},
            {"automation.started.copies", 0, 0, {}},
            {"automation.started.sounds", 0, 0, {}},
            {"automation.anyStarted", 3, 3, {"1006", "1007", "1008"}},
            {"automation.actionsStarted", 1, 1, {"1008"}},
            {"automation.anyStopped", 0, 0, {}},
        };
        for (const Expected &e : expected) {
            const QJsonObject affected = at(report, e.path);
            // A path the report lacks would read as 0 records and no examples, and so pass the
            // rows that expect zeros. This check rules that out.
            QVERIFY2(!affected.isEmpty(), e.path);
            QCOMPARE(affected.value("records").toInt(), e.records);
            QCOMPARE(affected.value("alerts").toInt(), e.alerts);
            QCOMPARE(examples(affected), e.examples);
        }

        QMap<QString, QJsonObject> rules;
        for (const QJsonValue &rule : report.value("rules").toArray())
            rules.insert(rule.toObject().value("name").toString(), rule.toObject());
        QCOMPARE(rules.value("Acts").value("status").toString(), QStringLiteral("new"));
        // isNull is true for an explicit null only, not for an absent key, so the report must
        // state that a new rule has no figures from before.
        QVERIFY(rules.value("Acts").value("before").isNull());
        QCOMPARE(rules.value("Acts").value("after").toObject().value("recordsWithAlerts").toInt(), 1);
        // "columns" names the stored columns that differ, while "changedFields" further down names
        // the fields of the alerts. "Popup" has new criteria, yet its alerts differ in autoPopup
        // alone.
        QCOMPARE(rules.value("Adds").value("columns").toArray(), QJsonArray{"CRITERIA"});
        QCOMPARE(rules.value("Adds").value("before").toObject().value("recordsWithAlerts").toInt(), 0);
        QCOMPARE(rules.value("Adds").value("after").toObject().value("recordsWithAlerts").toInt(), 3);
        QCOMPARE(rules.value("Popup").value("changedFields").toArray(), QJsonArray{"autoPopup"});
        QCOMPARE(rules.value("Popup").value("records").toObject().value("changed").toInt(), 2);
        QCOMPARE(rules.value("Base").value("status").toString(), QStringLiteral("unchanged"));
        QCOMPARE(rules.value("Gone").value("status").toString(), QStringLiteral("unchanged")); // kept
    }

    // The figures are the same for any number of jobs, and with the rules
    // that the file lacks deleted, as import would, "Gone" leaves 1009.
    void sameForAnyJobsAndDeleteMissing()
    {
        Fixture f;
        QJsonValue reports[2];
        for (int i = 0; i < 2; ++i) {
            const ToolResult r = runRulesTool({"impact", "--server", f.live.server(), f.file, "--json", "--jobs",
                                               i == 0 ? "1" : "3"});
            QCOMPARE(r.exitCode, 1);
            // withoutTimes drops "speed", so the number of jobs is checked here, before the
            // reports are reduced to what must be equal.
            QCOMPARE(jsonOf(r).value("speed").toObject().value("jobs").toInt(), i == 0 ? 1 : 3);
            reports[i] = withoutTimes(jsonOf(r));
        }
        QCOMPARE(reports[1], reports[0]);

        const ToolResult deleting = runRulesTool({"impact", "--server", f.live.server(), f.file, "--json",
                                                  "--delete-missing", "--jobs", "2"});
        QCOMPARE(deleting.exitCode, 1);
        const QJsonObject report = jsonOf(deleting);
        // "Drops" accounts for 1004 and 1005. Record 1009 joins them because the file lacks
        // "Gone", which now counts as deleted.
        QCOMPARE(examples(at(report, "records.lost")), (QStringList{"1004", "1005", "1009"}));
        QCOMPARE(report.value("change").toObject().value("deleteMissing").toBool(), true);
    }

    // Each row gives the arguments after the live database, the criteria of a rule that commits
    // (empty for none), the exit status and a piece of the expected error text.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args"); // CHANGE: the change file; SAME: the live database's own export
        QTest::addColumn<QString>("committingRule");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("no change staff would see") << QStringList{"SAME"} << "" << 0 << "";
        QTest::newRow("changes") << QStringList{"CHANGE"} << "" << 1 << "";
        QTest::newRow("fail on automation") << QStringList{"CHANGE", "--fail-on", "automation"} << "" << 1 << "";
        // The fixture's change causes no new errors, so a change that fails by default passes when
        // errors alone count.
        QTest::newRow("fail on errors only") << QStringList{"CHANGE", "--fail-on", "errors"} << "" << 0 << "";
        QTest::newRow("no new action allowed") << QStringList{"CHANGE", "--max-new-actions", "0"} << "" << 1
                                               << "1 record(s), more than --max-new-actions 0";
        // The same alerts change as in the plain "changes" row, yet the status is 0: once a limit
        // is given, exceeding it is what fails. "Acts" starts an action on one record, which is
        // within 1 but over 0.
        QTest::newRow("one new action allowed") << QStringList{"CHANGE", "--max-new-actions", "1"} << "" << 0 << "";
        QTest::newRow("not a file of rules") << QStringList{"NOTRULES"} << "" << 2 << "is not a file of rules";
        QTest::newRow("file and database") << QStringList{"CHANGE", "--rules-from", "sqlite:x.db"} << "" << 2
                                           << "either one FILE or --rules-from";
        QTest::newRow("unknown --fail-on") << QStringList{"CHANGE", "--fail-on", "everything"} << "" << 2
                                           << "--fail-on takes";
        // The test has already passed --server for the live database, so this row relies on the
        // later one taking effect.
        QTest::newRow("database cannot be read") << QStringList{"CHANGE", "--server", "sqlite:/nonexistent/x.db"}
                                                 << "" << 2 << "could not be opened";
        // The commit ends the transaction in which the rule runs, and the insert after it would
        // then last. Expected is status 3 and no trace in the live database.
        QTest::newRow("a rule of the change commits") << QStringList{"CHANGE"}
                                                      << "commit transaction; insert into Scratch values ({id})" << 3
                                                      << "ended the impact's transaction";
    }
    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, committingRule);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        // Fixture is not used here because the committing rule has to be in staging before the
        // change file is exported from it.
        TestDatabase live, staging;
        makeFixture(live);
        makeFixture(staging);
        applyChange(staging);
        if (!committingRule.isEmpty())
            addRule(staging, "Commits", committingRule);
        QTemporaryDir dir;
        const QString change = changeFile(dir, staging);
        QFile same(dir.filePath("same.json"));
        QVERIFY(same.open(QIODevice::WriteOnly));
        same.write(runRulesTool({"export", "--server", live.server()}).out.toUtf8());
        // Closed by hand, since the file is still in scope when the tool reads it and unflushed
        // text would be missing.
        same.close();
        QFile notRules(dir.filePath("notes.json"));
        QVERIFY(notRules.open(QIODevice::WriteOnly));
        // Well-formed JSON with another format name, so the refusal is about the content and not
        // about the syntax.
        notRules.write("{\"format\": \"notes\"}");
        notRules.close();
        // The anchors make only a whole argument match, so a placeholder word inside another
        // argument or a path stays as it is.
        args.replaceInStrings(QRegularExpression("^CHANGE$"), change);
        args.replaceInStrings(QRegularExpression("^SAME$"), same.fileName());
        args.replaceInStrings(QRegularExpression("^NOTRULES$"), notRules.fileName());
        const QStringList before = dump(live);
        const ToolResult r = runRulesTool(QStringList{"impact", "--server", live.server()} + args);
        QCOMPARE(r.exitCode, exitCode);
        // An empty expected text is contained in any output, so the rows without one say nothing
        // about the error stream.
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // Holds for every row, including the one whose rule commits: a row left behind in Scratch
        // would change the dump.
        QCOMPARE(dump(live), before);
        // Status 0 with a single argument is the SAME row alone. The other rows with status 0
        // carry options and do have changes to report.
        if (exitCode == 0 && args.size() == 1)
            QVERIFY2(r.out.contains("No record would change for staff."), qPrintable(r.out));
        // A run cut short must not claim that nothing would change, since it has not seen every
        // record.
        if (exitCode == 3)
            QVERIFY2(r.out.contains("PARTIAL") && r.err.contains("rule 8 \"Commits\"")
                         && !r.out.contains("No record would change"), qPrintable(r.out + r.err));
    }

    // Ctrl+C: the records under way end, the report is written, marked
    // partial, and the exit status is 130.
    void ctrlC()
    {
        Fixture f;
        // max(n) forces all 300000 steps for each record, which keeps the run busy long enough to
        // be interrupted. The rule goes into the live database after the change file was made and
        // still runs, because missing rules are kept unless --delete-missing is given.
        addRule(f.live, "Slow", "with recursive c(n) as (select 1 union all select n + 1 from c where n < 300000) "
                                "select 'slow' as KEYWORD, 'd' as DESCRIPTION where (select max(n) from c) > 1");
        const ToolResult r = interruptRulesTool({"impact", "--server", f.live.server(), f.file, "--json"});
        // 130 is the shell's convention for an end by Ctrl+C: 128 plus 2, the number of SIGINT.
        QCOMPARE(r.exitCode, 130);
        const QJsonObject population = jsonOf(r).value("population").toObject();
        QVERIFY(population.value("partial").toBool());
        QCOMPARE(population.value("stopReason").toString(), QStringLiteral("interrupted"));
        // Fewer than the ten records shows that the interrupt came before the run was through. The
        // output must still parse as a full JSON report for the checks above to hold.
        QVERIFY2(population.value("compared").toInt() < 10, qPrintable(r.out));
    }

    // The demo's change of docs/rules.md, as the guide says: "Bad address"
    // newly pops up on three records, "VIP" moves up on three, five records'
    // first page changes; nothing else.
    void theGuidesDemo()
    {
        QTemporaryDir dir;
        const QString live = dir.filePath("demo.db"), staging = dir.filePath("staging.db");
        // Both databases start from the same demo data, so the SQL applied to staging below is the
        // only difference between them.
        for (const QString &path : {live, staging}) {
            QProcess host;
            host.start(QStringLiteral(QAV_HOST_PATH), {"--init-db", path, "--demo-data"});
            QVERIFY(host.waitForFinished(60000) && host.exitCode() == 0);
        }
        QFile change(QStringLiteral(QAV_DEMO_CHANGE));
        QVERIFY(change.open(QIODevice::ReadOnly));
        QProcess sqlite;
        sqlite.start("sqlite3", {staging});
        sqlite.write(change.readAll());
        // sqlite3 reads statements until its input ends. Without closing the channel it would wait
        // for more and the next line would time out.
        sqlite.closeWriteChannel();
        QVERIFY(sqlite.waitForFinished(60000) && sqlite.exitCode() == 0);
        const QString file = dir.filePath("change.json");
        // Here the export is given a file name and writes the file itself, unlike in changeFile.
        QCOMPARE(runRulesTool({"export", "--server", "sqlite:" + staging, file}).exitCode, 0);

        const ToolResult r = runRulesTool({"impact", "--server", "sqlite:" + live, file, "--json"});
        QCOMPARE(r.exitCode, 1);
        const QJsonObject report = jsonOf(r);
        QCOMPARE(report.value("change").toObject().value("changed").toInt(), 2);
        QCOMPARE(examples(at(report, "automation.started.popups")), (QStringList{"1001", "1008", "2003"}));
        QCOMPARE(at(report, "automation.anyStarted").value("records").toInt(), 3);
        QCOMPARE(at(report, "automation.anyStopped").value("records").toInt(), 0);
        // Three records with a new pop-up and three with a moved "VIP" make five, not six, because
        // one record has both.
        QCOMPARE(examples(at(report, "records.alertsChanged")), (QStringList{"1001", "1007", "1008", "1013", "2003"}));
        QCOMPARE(at(report, "records.firstPageChanged").value("records").toInt(), 5);
        // Counts cannot be negative, so a sum of 0 means that both are 0.
        QCOMPARE(at(report, "records.gained").value("records").toInt() + at(report, "records.lost").value("records").toInt(), 0);
        // Only rules with changed fields are collected. Comparing the whole map then also shows
        // that no third rule changed the fields of its alerts.
        QMap<QString, QJsonArray> fields;
        for (const QJsonValue &rule : report.value("rules").toArray()) {
            if (!rule.toObject().value("changedFields").toArray().isEmpty())
                fields.insert(rule.toObject().value("name").toString(), rule.toObject().value("changedFields").toArray());
        }
        QCOMPARE(fields, (QMap<QString, QJsonArray>{{"BadAddress", {"autoPopup"}}, {"VIP", {"rank"}}}));
    }

    // The page in a real browser holds the figures of the JSON, and axe-core
    // finds no accessibility fault in it.
    void pageInABrowser()
    {
        // The reason for skipping comes from the helper. An empty one means that the check can
        // run.
        if (const QString missing = axeMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        Fixture f;
        const QString page = f.dir.filePath("impact.html");
        // One run writes both the JSON and the page, so the two can be compared figure by figure.
        const ToolResult r = runRulesTool({"impact", "--server", f.live.server(), f.file, "--json", "--html", page});
        QCOMPARE(r.exitCode, 1);
        const QJsonObject report = jsonOf(r);
        QProcess browser;
        // The profile lies in the fixture's directory, so the run shares no state with another
        // browser. --dump-dom prints the page as the browser has built it, not the file as
        // written.
        browser.start("chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + f.dir.filePath("profile"), "--dump-dom",
                                   QUrl::fromLocalFile(page).toString()});
        QVERIFY(browser.waitForFinished(120000));
        const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
        // Finds a row by its opening tag, given as a pattern, then the text of the cell with that
        // key up to the next tag. A dot does not match a line break, so a row has to be on one
        // line. A row or cell that is not found gives an empty string.
        const auto cell = [&dom](const QString &row, const QString &key) {
            const QString cells = QRegularExpression(row + "(.*?)</tr>").match(dom).captured(1);
            return QRegularExpression(QStringLiteral("data-key=\"%1\">([^<]*)<").arg(key)).match(cells).captured(1);
        };
        const QJsonObject started = at(report, "automation.started");
        for (auto it = started.begin(); it != started.end(); ++it) {
            const QString row = QStringLiteral("<tr data-automation=\"%1\"[^>]*>").arg(it.key());
            // The count is compared before the examples: a missing row gives an empty string,
            // which no number equals but an empty list of examples would.
            QCOMPARE(cell(row, "startedRecords"), QString::number(it.value().toObject().value("records").toInt()));
            QCOMPARE(cell(row, "startedExamples"), examples(it.value().toObject()).join(", "));
        }
        const QJsonObject records = report.value("records").toObject();
        for (auto it = records.begin(); it != records.end(); ++it) {
            const QString row = QStringLiteral("<tr data-records=\"%1\">").arg(it.key());
            QCOMPARE(cell(row, "records"), QString::number(it.value().toObject().value("records").toInt()));
            QCOMPARE(cell(row, "examples"), examples(it.value().toObject()).join(", "));
        }
        for (const QJsonValue &value : report.value("rules").toArray()) {
            const QJsonObject rule = value.toObject();
            const QString row = QStringLiteral("<tr data-rule=\"%1\">").arg(rule.value("seqn").toInt());
            // A side without figures, as "before" is for the new "Acts", must show as a dash,
            // which keeps it apart from a rule that ran and gave 0 records.
            const auto side = [](const QJsonValue &figures) {
                return figures.isNull() ? QStringLiteral("–")
                                        : QString::number(figures.toObject().value("recordsWithAlerts").toInt());
            };
            QCOMPARE(cell(row, "recordsBefore"), side(rule.value("before")));
            QCOMPARE(cell(row, "recordsAfter"), side(rule.value("after")));
            QCOMPARE(cell(row, "gained"), QString::number(rule.value("records").toObject().value("gained").toInt()));
        }
        const ToolResult axe = axeCheck({page});
        QVERIFY2(axe.exitCode == 0, qPrintable(axe.out + axe.err));
    }
};

// The tests start other programs and read their output, so an application object without a GUI is
// enough and no display is needed.
QTEST_GUILESS_MAIN(tst_RuleImpact)
#include "tst_ruleimpact.moc"
