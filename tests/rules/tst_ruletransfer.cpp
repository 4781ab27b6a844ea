// Moving rules between databases: an export imported into another database
// (other rules, other numbers) and exported again gives the same rules, in
// JSON and as a T-SQL script, whatever the texts hold; the import's dry run
// shows what would change and writes nothing; an ambiguous name stops the
// import before anything is written.

#include "RulesFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qav::test;

namespace {

const QString AwkwardCriteria = QString::fromUtf8(
    "select 'it''s \"quoted\"' as KEYWORD,\n\t'Zoë ✓ 名前 😀' as DESCRIPTION -- a comment\r\nwhere 1 = 1");

void makeSource(const TestDatabase &db)
{
    addRule(db, "Awkward", AwkwardCriteria);
    db.run("update tqav_AlertDefinitions set DESCRIPTION = null where ALERT_ID = 'Awkward'");
    addRule(db, "Plain", "select 'p' as KEYWORD, 'new text' as DESCRIPTION");
    addRule(db, "Web", "select 'w' as KEYWORD, 'd' as DESCRIPTION", "SQL", 0, "web");
    db.run("update tqav_AlertDefinitions set ALERT_TYPE = null where ALERT_ID = 'Web'");
}

// Other rules first, so that the numbers differ; "Plain" with another text.
void makeTarget(const TestDatabase &db)
{
    addRule(db, "Other", "select 'o' as KEYWORD, 'd' as DESCRIPTION");
    addRule(db, "Plain", "select 'p' as KEYWORD, 'old text' as DESCRIPTION");
}

QString exportOf(const TestDatabase &db, const QStringList &extra = {})
{
    const ToolResult r = runRulesTool(QStringList{"export", "--server", db.server()} + extra);
    if (r.exitCode != 0)
        qWarning() << r.err;
    return r.out;
}

// The rules of an export by name, without their numbers.
QMap<QString, QJsonObject> rulesOf(const QString &json)
{
    QMap<QString, QJsonObject> rules;
    for (const QJsonValue &value : QJsonDocument::fromJson(json.toUtf8()).object().value("rules").toArray()) {
        QJsonObject rule = value.toObject();
        rule.remove("SEQN");
        rules.insert(rule.value("ALERT_ID").toString(), rule);
    }
    return rules;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return file.fileName();
}

} // namespace

class tst_RuleTransfer : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<bool>("sql");
        QTest::newRow("json") << false;
        QTest::newRow("t-sql script") << true;
    }
    void roundTrip()
    {
        QFETCH(bool, sql);
        TestDatabase source, target;
        makeSource(source);
        makeTarget(target);
        QTemporaryDir dir;
        const QString exported = exportOf(source);
        if (sql) {
            try {
                // The script is for SQL Server; the embedded database has no
                // such setting (it stops at the first failure anyway).
                target.run(exportOf(source, {"--sql"}).remove("set xact_abort on;\n"));
            } catch (const qav::Error &error) {
                QFAIL(qPrintable(error.description()));
            }
        } else {
            const ToolResult r = runRulesTool({"import", "--server", target.server(),
                                               writeFile(dir, "rules.json", exported)});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        const QMap<QString, QJsonObject> before = rulesOf(exported);
        QMap<QString, QJsonObject> after = rulesOf(exportOf(target));
        QVERIFY(after.contains("Other")); // kept
        after.remove("Other");
        QCOMPARE(after, before);
        QCOMPARE(after.value("Awkward").value("CRITERIA").toString(), AwkwardCriteria);
        QVERIFY(after.value("Awkward").value("DESCRIPTION").isNull());
        QVERIFY(after.value("Web").value("ALERT_TYPE").isNull());
        // Matched by name: "Plain" kept its number in the target.
        const auto seqn = target.run("select SEQN from tqav_AlertDefinitions where ALERT_ID = 'Plain'");
        QCOMPARE(seqn.first().rows.first().first().integerValue(), 2);
    }

    void dryRunThenApply()
    {
        TestDatabase source, target;
        makeSource(source);
        makeTarget(target);
        QTemporaryDir dir;
        const QString file = writeFile(dir, "rules.json", exportOf(source));
        const QStringList before = dump(target);

        const ToolResult dry = runRulesTool({"import", "--server", target.server(), file, "--dry-run"});
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(dump(target), before);
        QCOMPARE(dry.out.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{"new: \"Awkward\" (group \"\")",
                              "changed: \"Plain\" (group \"\"), rule 2",
                              "    CRITERIA: \"select 'p' as KEYWORD, 'old text' as DESCRIPTION\" -> "
                              "\"select 'p' as KEYWORD, 'new text' as DESCRIPTION\"",
                              "new: \"Web\" (group \"web\")",
                              "not in the file: \"Other\" (group \"\"), rule 1 (kept)",
                              "dry run: nothing was written"}));

        QCOMPARE(runRulesTool({"import", "--server", target.server(), file}).exitCode, 0);
        const ToolResult again = runRulesTool({"import", "--server", target.server(), file, "--dry-run"});
        QCOMPARE(again.out.count("unchanged: "), 3);
        QVERIFY(!again.out.contains(QRegularExpression("^(changed|new): ", QRegularExpression::MultilineOption)));

        QCOMPARE(runRulesTool({"import", "--server", target.server(), file, "--delete-missing"}).exitCode, 0);
        const auto names = target.run("select ALERT_ID from tqav_AlertDefinitions order by ALERT_ID");
        QCOMPARE(names.first().rows.size(), 3);
        QCOMPARE(names.first().rows.first().first().textValue(), QStringLiteral("Awkward"));
    }

    void ambiguousNameStops_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::newRow("in the file") << true;
        QTest::newRow("in the database") << false;
    }
    void ambiguousNameStops()
    {
        QFETCH(bool, inFile);
        TestDatabase source, target;
        makeSource(source);
        makeTarget(target);
        addRule(inFile ? source : target, "plain", "select 'twin' as KEYWORD, 'd' as DESCRIPTION");
        QTemporaryDir dir;
        const QString file = writeFile(dir, "rules.json", exportOf(source));
        const QStringList before = dump(target);
        const ToolResult r = runRulesTool({"import", "--server", target.server(), file});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.out.contains("cannot import: the name \"Plain\" (group \"\") is ambiguous")
                     || r.out.contains("cannot import: the name \"plain\" (group \"\") is ambiguous"),
                 qPrintable(r.out));
        QVERIFY2(r.err.contains("nothing was imported"), qPrintable(r.err));
        QCOMPARE(dump(target), before);
    }
};

QTEST_GUILESS_MAIN(tst_RuleTransfer)
#include "tst_ruletransfer.moc"
