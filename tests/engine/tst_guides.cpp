// Every worked example of the rule-writing guide (docs/rules.md, the fenced
// blocks marked "sql rule") runs on the demo database for record 1001 and
// gives alerts without an error.

#include "AlertRules.h"
#include "RecordingPlatform.h"
#include "TextRules.h"
#include "modSubroutines.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qav;

namespace {

QStringList guideExamples()
{
    QFile file(QStringLiteral(QAV_RULES_GUIDE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression block(QStringLiteral("```sql rule\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QStringList examples;
    for (auto it = block.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
        examples.append(it.next().captured(1).trimmed());
    return examples;
}

} // namespace

class tst_Guides : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString demo;

private slots:
    void initTestCase()
    {
        demo = dir.filePath(QStringLiteral("demo.db"));
        QCOMPARE(QProcess::execute(QStringLiteral(QAV_HOST_PATH),
                                   {QStringLiteral("--init-db"), demo, QStringLiteral("--demo-data")}),
                 0);
    }

    void ruleExamplesRunOnTheDemo_data()
    {
        QTest::addColumn<QString>("criteria");
        const QStringList examples = guideExamples();
        QVERIFY(!examples.isEmpty());
        for (const QString &example : examples)
            QTest::newRow(qPrintable(example.section(u'\n', 0, 0).left(60))) << example;
    }
    void ruleExamplesRunOnTheDemo()
    {
        QFETCH(QString, criteria);
        test::RecordingPlatform platform;
        modSubroutines module(platform);
        module.CalculateAuthID(QStringLiteral("CLERK"), QStringLiteral("IMIS"));
        QVERIFY(module.InitializeConnection(QStringLiteral("sqlite:") + demo, "IMIS", "qav", "", 5));
        module.Exec_SQL_No_Return(QStringLiteral("delete from tqav_AlertDefinitions"));
        module.Exec_SQL_No_Return(
            QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) values (%1, "
                           "1, 'SQL', '')")
                .arg(text::sqlLiteral(criteria)));
        AlertRules rules(module);
        rules.RunAlertRules(rules.ReadAlertRules(), QStringLiteral("1001"));
        QVERIFY2(platform.boxes.isEmpty(), qPrintable(platform.boxTexts().join(u'\n')));
        QVERIFY(rules.alerts().count >= 1);
    }
};

QTEST_GUILESS_MAIN(tst_Guides)
#include "tst_guides.moc"
