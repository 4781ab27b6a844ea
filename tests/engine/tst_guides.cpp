// Every worked example of the rule-writing guide (docs/rules.md, the fenced
// blocks marked "sql rule") runs on the demo database for record 1001 and
// gives alerts without an error; the table of an alert's names in JSON
// (docs/json.md) names what the programs write.

#include "data/modSubroutines.h"
#include "engine/AlertFields.h"
#include "engine/AlertRules.h"
#include "platform/TextRules.h"
#include "support/RecordingPlatform.h"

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

// The names that a program writes of an alert, in order, without those
// inside an object (the action's).
class FieldNames : public AlertFieldSink
{
public:
    QStringList names;

    void text(QLatin1StringView name, const QString &) override { add(name); }
    void number(QLatin1StringView name, qint64) override { add(name); }
    void flag(QLatin1StringView name, bool) override { add(name); }
    void null(QLatin1StringView name) override { add(name); }
    void beginObject(QLatin1StringView name) override
    {
        add(name);
        ++m_depth;
    }
    void endObject() override { --m_depth; }

private:
    void add(QLatin1StringView name)
    {
        if (m_depth == 0)
            names.append(name);
    }

    int m_depth = 0;
};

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

    // Each row of the table says whether the web service and qav-rules
    // write the name; qav-rules adds writtenBy of its own.
    void jsonTableNamesWhatIsWritten()
    {
        QFile file(QStringLiteral(QAV_JSON_GUIDE));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        static const QRegularExpression row(QStringLiteral("^\\| `(\\w+)` \\|[^|]*\\| (yes|no) \\| (yes|no) \\|"),
                                            QRegularExpression::MultilineOption);
        QStringList web, rules;
        for (auto it = row.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(2) == u"yes")
                web.append(match.captured(1));
            if (match.captured(3) == u"yes" && match.captured(1) != u"writtenBy")
                rules.append(match.captured(1));
        }
        AlertOutput alert;
        alert.sActionText = QStringLiteral("exec p");
        FieldNames anyone, authors;
        writeAlertFields(alert, AlertReaders::Anyone, anyone);
        writeAlertFields(alert, AlertReaders::RuleAuthors, authors);
        QCOMPARE(web, anyone.names);
        QCOMPARE(rules, authors.names);
    }
};

QTEST_GUILESS_MAIN(tst_Guides)
#include "tst_guides.moc"
