// Every worked example of the rule-writing guide (docs/rules.md, the fenced
// blocks marked "sql rule") runs on the demo database for record 1001 and
// gives alerts without an error; the demo's own rules, their SQL actions and
// its fixed text are T-SQL as those examples are; the table of an alert's
// names in JSON (docs/json.md) names what the programs write.

#include "data/Connection.h"
#include "data/modSubroutines.h"
#include "engine/AlertFields.h"
#include "engine/AlertRules.h"
#include "engine/AlertRun.h"
#include "engine/ReportCollector.h"
#include "platform/ActionKind.h"
#include "platform/SqlText.h"
#include "platform/TextRules.h"
#include "support/RecordingPlatform.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qav;

namespace {

// Returns the text between the fences of each marked block, trimmed, in document order. A guide
// that cannot be opened gives an empty list, which the data function below turns into a failure.
QStringList guideExamples()
{
    QFile file(QStringLiteral(QAV_RULES_GUIDE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The lazy `.*?` ends a block at the nearest closing fence; since the dot also matches
    // newlines here, a greedy match would run on to the last fence and merge the examples.
    static const QRegularExpression block(QStringLiteral("```sql rule\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QStringList examples;
    for (auto it = block.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
        examples.append(it.next().captured(1).trimmed());
    return examples;
}

// What SQL Server would refuse because SQLite spells it so: the || operator,
// INSERT OR REPLACE, LIMIT, and calls of SQLite's functions that T-SQL lacks
// (T-SQL writes concat, format, getdate, dateadd, len, substring, isnull).
QStringList sqliteSpellings(const QString &statement)
{
    static const QStringList functions = {"printf", "strftime", "date", "datetime", "time", "julianday",
                                          "unixepoch", "ifnull", "substr", "instr", "length", "group_concat",
                                          "total", "typeof", "random", "glob", "last_insert_rowid"};
    const QList<sql::Token> tokens = sql::tokenize(statement, sql::Dialect::SqlServer);
    QList<QStringView> significant;
    QStringList found;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const sql::Token &t = tokens[k];
        const QStringView text = QStringView(statement).mid(t.start, t.length);
        if (text == u"|" && k + 1 < tokens.size() && statement.mid(tokens[k + 1].start, tokens[k + 1].length) == u"|")
            found.append(QStringLiteral("||"));
        if (!t.isSignificant())
            continue;
        if (!significant.isEmpty() && text == u"(" && functions.contains(significant.last().toString().toLower()))
            found.append(significant.last().toString() + u'(');
        if (t.kind == sql::TokenKind::Word && text.compare(u"limit", Qt::CaseInsensitive) == 0)
            found.append(QStringLiteral("limit"));
        if (!significant.isEmpty() && significant.last().compare(u"insert", Qt::CaseInsensitive) == 0
            && text.compare(u"or", Qt::CaseInsensitive) == 0)
            found.append(QStringLiteral("insert or"));
        significant.append(text);
    }
    return found;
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
    // The name is added before the depth rises, so an object's own name is listed at depth 0 while
    // the names inside it are dropped until endObject brings the depth back.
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
    // A demo database of its own for the demo's rules: the guide's examples
    // replace the rules of the other.
    QString demoRules;

    static QList<QStringList> rowsOf(const QString &database, const QString &query)
    {
        Connection connection;
        ConnectionSettings settings;
        settings.target.server = QStringLiteral("sqlite:") + database;
        connection.open(settings);
        QList<QStringList> rows;
        for (const QList<SqlValue> &row : connection.execute(query).value(0).rows) {
            QStringList texts;
            for (const SqlValue &value : row)
                texts.append(value.toDisplayText());
            rows.append(texts);
        }
        return rows;
    }

private slots:
    void initTestCase()
    {
        demo = dir.filePath(QStringLiteral("demo.db"));
        demoRules = dir.filePath(QStringLiteral("rules.db"));
        for (const QString &database : {demo, demoRules})
            QCOMPARE(QProcess::execute(QStringLiteral(QAV_HOST_PATH),
                                       {QStringLiteral("--init-db"), database, QStringLiteral("--demo-data")}),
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
        QVERIFY2(sqliteSpellings(criteria).isEmpty(), qPrintable(sqliteSpellings(criteria).join(u' ')));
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

    // Every rule of the demo, switched off or of another group included, is
    // T-SQL as the guide's examples are: none of SQLite's own spellings, and
    // it runs through the embedded database's T-SQL layer for every demo
    // record without a report and gives an alert for one at least. The SQL
    // actions of its alerts are T-SQL and run too.
    void demoRulesAreTsql_data()
    {
        QTest::addColumn<QString>("criteria");
        const QList<QStringList> rules
            = rowsOf(demoRules, QStringLiteral("select ALERT_ID, CRITERIA from tqav_AlertDefinitions order by SEQN"));
        QVERIFY(!rules.isEmpty());
        for (const QStringList &rule : rules)
            QTest::newRow(qPrintable(rule[0])) << rule[1];
    }
    void demoRulesAreTsql()
    {
        QFETCH(QString, criteria);
        QVERIFY2(sqliteSpellings(criteria).isEmpty(), qPrintable(sqliteSpellings(criteria).join(u' ')));
        ReportCollector reports(QStringLiteral("tst_guides"));
        modSubroutines module(reports);
        module.CalculateAuthID(QStringLiteral("CLERK"), QStringLiteral("IMIS"));
        QVERIFY(module.InitializeConnection(QStringLiteral("sqlite:") + demoRules, "IMIS", "qav", "", 5));
        AlertRun run(module, &reports);
        int recordsWithAlerts = 0;
        for (const QStringList &record : rowsOf(demoRules, QStringLiteral("select ID from Name order by ID"))) {
            const IdAlerts result = run.alertsOf(record[0], {AlertRule{1, criteria, QString(), QStringLiteral("SQL")}});
            QVERIFY2(result.errors.isEmpty(), qPrintable(record[0] + QStringLiteral(": ") + result.errors.value(0).message));
            recordsWithAlerts += result.alerts.isEmpty() ? 0 : 1;
            for (const AlertOutput &alert : result.alerts) {
                if (alert.sActionText.isEmpty() || action::kindOf(alert.sActionType) != action::Kind::Sql)
                    continue;
                const QStringList spellings = sqliteSpellings(alert.sActionText);
                QVERIFY2(spellings.isEmpty(), qPrintable(alert.sActionText + QStringLiteral(": ") + spellings.join(u' ')));
                module.Exec_SQL_No_Return(QString(alert.sActionText).replace(QStringLiteral("{ID}"), alert.sKeyValue));
                QVERIFY2(reports.pending.isEmpty(), qPrintable(alert.sActionText + QStringLiteral(": ") + reports.take().join(u' ')));
            }
        }
        QVERIFY(recordsWithAlerts > 0);
    }

    // The demo's fixed text is T-SQL too, and names the record.
    void demoFixedTextIsTsql()
    {
        const QList<QStringList> body = rowsOf(
            demoRules, QStringLiteral("select body from qav_procedures where name = 'pqav_calculate_fixed_text'"));
        QCOMPARE(body.size(), 1);
        QVERIFY2(sqliteSpellings(body[0][0]).isEmpty(), qPrintable(sqliteSpellings(body[0][0]).join(u' ')));
        ReportCollector reports(QStringLiteral("tst_guides"));
        modSubroutines module(reports);
        module.CalculateAuthID(QStringLiteral("CLERK"), QStringLiteral("IMIS"));
        QVERIFY(module.InitializeConnection(QStringLiteral("sqlite:") + demoRules, "IMIS", "qav", "", 5));
        AlertRun run(module, &reports);
        QVERIFY(run.fixedText(QStringLiteral("1001")).startsWith(QStringLiteral("Jane Doe (VIP), paid through 20")));
        QCOMPARE(run.fixedText(QStringLiteral("9999")), QStringLiteral("Unknown record 9999"));
        QVERIFY2(reports.pending.isEmpty(), qPrintable(reports.pending.join(u' ')));
    }

    // Each row of the table says whether the web service and qav-rules
    // write the name; qav-rules adds writtenBy of its own.
    void jsonTableNamesWhatIsWritten()
    {
        QFile file(QStringLiteral(QAV_JSON_GUIDE));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // Only rows with a backquoted name match, which skips the header and its rule. For
        // example, "| `x` | text | yes | no |" puts x in web but not in rules.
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
        // Only the action text is set; the other fields keep their defaults.
        AlertOutput alert;
        alert.sActionText = QStringLiteral("exec p");
        FieldNames anyone, authors;
        writeAlertFields(alert, AlertReaders::Anyone, anyone);
        writeAlertFields(alert, AlertReaders::RuleAuthors, authors);
        // Lists compare by position, so the table's rows must also stand in the order of writing;
        // a missing, extra or swapped name fails.
        QCOMPARE(web, anyone.names);
        QCOMPARE(rules, authors.names);
    }
};

QTEST_GUILESS_MAIN(tst_Guides)
#include "tst_guides.moc"
