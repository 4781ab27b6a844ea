// The one run of the rules for an ID: the alerts in display order, each
// report with the rule it belongs to, the full list as a flag (a box only
// where the platform shows boxes), the fixed text, and a run that ends when
// asked to.

#include "data/StatementLog.h"
#include "data/modSubroutines.h"
#include "engine/AlertRun.h"
#include "engine/ReportCollector.h"
#include "platform/TextRules.h"
#include "support/AcknowledgedHost.h"
#include "support/RecordingPlatform.h"
#include "support/TestDatabase.h"

#include <QTest>

#include <memory>

using namespace qav;
using qav::test::RecordingPlatform;
using qav::test::TestDatabase;

namespace {

// A module on a fresh database, on a collecting platform (as the programs
// run it) or on one that shows boxes (as the panel does).
struct Fixture
{
    explicit Fixture(bool collecting = true)
    {
        db.run(test::acknowledgedHostChange());
        if (collecting)
            module = std::make_unique<modSubroutines>(collector);
        else
            module = std::make_unique<modSubroutines>(boxes);
        module->CalculateAuthID(QStringLiteral("CLERK"), QStringLiteral("IMIS"));
        if (!module->InitializeConnection(db.server(), "IMIS", "qav", "pw", 5))
            qFatal("the test database does not start");
        run = std::make_unique<AlertRun>(*module, collecting ? &collector : nullptr);
    }

    int addRule(const QString &criteria)
    {
        db.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) "
                              "values (%1, 1, 'SQL', '')").arg(text::sqlLiteral(criteria)));
        return int(db.run(QStringLiteral("select max(SEQN) from tqav_AlertDefinitions")).first().rows.first().first().integerValue());
    }

    static QStringList keywords(const IdAlerts &result)
    {
        QStringList list;
        for (const AlertOutput &alert : result.alerts)
            list.append(alert.sKeyword);
        return list;
    }

    TestDatabase db;
    ReportCollector collector{QStringLiteral("tst_alertrun")};
    RecordingPlatform boxes;
    std::unique_ptr<modSubroutines> module;
    std::unique_ptr<AlertRun> run;
};

} // namespace

class tst_AlertRun : public QObject
{
    Q_OBJECT

private slots:
    // A failing rule's report comes back with its number, one outside any
    // rule (here the fixed text's procedure, which is missing) with 0; the
    // rules after a failure still run and the alerts come back ordered.
    void reportsComeBackWithTheirRule()
    {
        Fixture f;
        f.addRule("select 'second' as KEYWORD, 'd' as DESCRIPTION, 2 as RANK");
        const int failing = f.addRule("select * from no_such_table");
        f.addRule("select 'first' as KEYWORD, 'd' as DESCRIPTION, 1 as RANK");
        f.db.run("delete from qav_procedures where name = 'pqav_calculate_fixed_text'");
        QList<qint32> finished;
        QStringList errorsOfFailing;
        f.run->ruleFinished = [&](const AlertRule &rule, qint64, const QStringList &errors) {
            finished.append(rule.Seqn);
            if (rule.Seqn == failing)
                errorsOfFailing = errors;
        };

        const IdAlerts result = f.run->alertsOf("1001", {QString(), true, {}});
        QCOMPARE(Fixture::keywords(result), (QStringList{"first", "second"}));
        QCOMPARE(finished, (QList<qint32>{failing - 1, failing, failing + 1}));
        QCOMPARE(result.errors.size(), 2);
        QCOMPARE(result.errors[0].rule, failing);
        QVERIFY2(result.errors[0].message.contains("no_such_table"), qPrintable(result.errors[0].message));
        QVERIFY(!result.errors[0].message.contains("\r\n")); // one line
        QCOMPARE(errorsOfFailing, QStringList{result.errors[0].message});
        QCOMPARE(result.errors[1].rule, 0);
        QVERIFY2(result.errors[1].message.contains("Exec_SQL_SP_String"), qPrintable(result.errors[1].message));
        QCOMPARE(result.fixedText, QString());
        QVERIFY(!result.listFull);
        QVERIFY(f.collector.pending.isEmpty());
    }

    // The fixed text names the ID and the login, each as a literal.
    void fixedTextOfTheIdAndTheLogin()
    {
        Fixture f;
        QStringList statements;
        setStatementLogger([&](const StatementLogEntry &entry) { statements.append(entry.statement); });
        const IdAlerts result = f.run->alertsOf("O'Brien", {QString(), true, {}});
        setStatementLogger({});
        const QString login = f.module->currentLogin();
        QCOMPARE(result.fixedText, "Record O'Brien viewed by " + login);
        QCOMPARE(statements.last(), "exec pqav_calculate_fixed_text 'O''Brien', " + text::sqlLiteral(login));
        QVERIFY(result.errors.isEmpty());
        // Not asked for, not run.
        QVERIFY(!f.run->alertsOf("1001").fixedText);
    }

    // A list that reaches its 101st alert says so in the result; only a
    // platform that shows boxes gets the panel's box, and a collecting one
    // no error.
    void fullList_data()
    {
        QTest::addColumn<bool>("collecting");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("full");
        QTest::newRow("100, collecting") << true << 100 << false;
        QTest::newRow("101, collecting") << true << 101 << true;
        QTest::newRow("150, collecting") << true << 150 << true;
        QTest::newRow("100, boxes") << false << 100 << false;
        QTest::newRow("101, boxes") << false << 101 << true;
    }
    void fullList()
    {
        QFETCH(bool, collecting);
        QFETCH(int, rows);
        QFETCH(bool, full);
        Fixture f(collecting);
        f.addRule(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                 "select 'k' || i as KEYWORD, 'd' as DESCRIPTION, i as RANK from n").arg(rows));
        const IdAlerts result = f.run->alertsOf("1");
        QCOMPARE(result.listFull, full);
        QCOMPARE(result.alerts.size(), qMin(rows, 101));
        QCOMPARE(result.alerts.last().sKeyword, QStringLiteral("k%1").arg(qMin(rows, 101)));
        QVERIFY(result.errors.isEmpty());
        QVERIFY(f.collector.pending.isEmpty());
        QCOMPARE(f.boxes.boxTexts(), full && !collecting ? QStringList{AlertRules::limitNotice()} : QStringList());
    }

    // Asked after each rule: once it says stop, no further rule runs, the
    // output table is not read back and no fixed text is asked for.
    void endsWhenAsked()
    {
        Fixture f;
        f.addRule("select 'first' as KEYWORD, 'd' as DESCRIPTION");
        f.addRule("select 'second' as KEYWORD, 'd' as DESCRIPTION");
        QStringList statements;
        setStatementLogger([&](const StatementLogEntry &entry) { statements.append(entry.statement); });
        int asked = 0;
        const IdAlerts result = f.run->alertsOf("1001", {QString(), true, [&] { return ++asked == 1; }});
        setStatementLogger({});
        QVERIFY(result.stopped);
        QCOMPARE(asked, 1);
        QVERIFY(result.alerts.isEmpty());
        QVERIFY(!result.fixedText);
        QVERIFY(statements.last().startsWith("select 'first'"));

        // The next run starts afresh.
        const IdAlerts next = f.run->alertsOf("1001");
        QVERIFY(!next.stopped);
        QCOMPARE(Fixture::keywords(next), (QStringList{"first", "second"}));
    }
};

QTEST_GUILESS_MAIN(tst_AlertRun)
#include "tst_alertrun.moc"
