// Moving rules between databases: an export imported into another database
// (other rules, other numbers) and exported again gives the same rules, in
// JSON and as a T-SQL script, whatever the texts hold; the import's dry run
// shows what would change and writes nothing; importing a file again adds
// nothing; a file that is not export's, an ambiguous name or a file that
// would delete every rule stops the import (and its dry run) before anything
// is written.

#include "rules/RulesFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qav::test;

namespace {

// Holds what quoting and encoding tend to lose: a doubled quote, double quotes, a tab, both kinds
// of line ending, and characters outside ASCII, one of which takes two UTF-16 units. The SQL
// comment ends at the line ending, so losing that would also swallow the where clause.
const QString AwkwardCriteria = QString::fromUtf8(
    "select 'it''s \"quoted\"' as KEYWORD,\n\t'Zoë ✓ 名前 😀' as DESCRIPTION -- a comment\r\nwhere 1 = 1");

// Three rules: one with the awkward text and a null DESCRIPTION, one that the target also has, and
// one that is disabled, in a group and without a type. The nulls are set by an update after the
// rule has been added.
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
    // Rule 1 is "Other" here but "Awkward" in the source, so an import that went by number would
    // overwrite the wrong rule.
    addRule(db, "Other", "select 'o' as KEYWORD, 'd' as DESCRIPTION");
    addRule(db, "Plain", "select 'p' as KEYWORD, 'old text' as DESCRIPTION");
}

// Returns what the export printed. A failure is only logged, because the macros that fail a Qt
// test cannot be used in a function that returns a value; the caller's comparison then fails on
// the incomplete text.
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
    // Numbers are given anew by each database, so they are taken out before two exports are
    // compared. The key is the name alone: of two rules with the same name the later one would
    // replace the earlier, and a null name is filed under the empty text.
    QMap<QString, QJsonObject> rules;
    for (const QJsonValue &value : QJsonDocument::fromJson(json.toUtf8()).object().value("rules").toArray()) {
        QJsonObject rule = value.toObject();
        rule.remove("SEQN");
        rules.insert(rule.value("ALERT_ID").toString(), rule);
    }
    return rules;
}

// A file of rules in export's shape around the rules given (JSON text).
QString ruleFile(const QString &rules, const QString &head = R"("format": "qav-rules", "version": 1)")
{
    // Both places are filled in one call, so a percent sign with a digit in the rules' text is not
    // taken for a place of its own. The head can be replaced to give a wrong format, a wrong
    // version or a further key.
    return QStringLiteral(R"({%1, "columns": ["SEQN", "CRITERIA", "ENABLED", "DESCRIPTION", "ALERT_TYPE", )"
                          R"("ALERT_ID", "RuleGroup"], "rules": %2})")
        .arg(head, rules);
}

// One good rule, with a piece of its text replaced.
QString ruleWith(const QString &piece = {}, const QString &replacement = {})
{
    // The replacement applies to every occurrence of the piece, so a piece has to be one that
    // occurs once, as 7 or true does here. Without a piece the rule comes back as it is.
    QString rule = R"({"SEQN": 7, "CRITERIA": "select 1", "ENABLED": true, "DESCRIPTION": "d", )"
                   R"("ALERT_TYPE": "SQL", "ALERT_ID": "Plain", "RuleGroup": ""})";
    return piece.isEmpty() ? rule : rule.replace(piece, replacement);
}

// The text is on disk when the caller gets the path: the file object is destroyed on return, which
// flushes and closes it.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return file.fileName();
}

} // namespace

// Each test makes its own databases, mostly a source to export from and a target to import into,
// and judges the result by a dump or by a second export.
class tst_RuleTransfer : public QObject
{
    Q_OBJECT

private slots:
    // The same rules travel in two ways: as JSON through the import, and as a script that the
    // target runs itself.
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
            // The script is run statement by statement in the target, without the import, so a
            // mistake in its quoting shows up as a database error here or as a changed text below.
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
        // Both ways are judged by the JSON export of the target, so the script is held to the same
        // result as the import.
        const QMap<QString, QJsonObject> before = rulesOf(exported);
        QMap<QString, QJsonObject> after = rulesOf(exportOf(target));
        QVERIFY(after.contains("Other")); // kept
        after.remove("Other");
        QCOMPARE(after, before);
        // Compared with the constant as well: two exports that lost the same character would still
        // be equal to each other.
        QCOMPARE(after.value("Awkward").value("CRITERIA").toString(), AwkwardCriteria);
        // Null must not turn into an empty text on the way. A field that is missing altogether
        // fails here too, since it is undefined and not null.
        QVERIFY(after.value("Awkward").value("DESCRIPTION").isNull());
        QVERIFY(after.value("Web").value("ALERT_TYPE").isNull());
        // Matched by name: "Plain" kept its number in the target.
        const auto seqn = target.run("select SEQN from tqav_AlertDefinitions where ALERT_ID = 'Plain'");
        // The source and the target each have a "Plain", and its row in the target was changed in
        // place instead of being removed and added again.
        QCOMPARE(seqn.first().rows.first().first().integerValue(), 2);
    }

    // Takes one file through four steps on the same target: a dry run, the import, dry runs over
    // the result, and an import that also deletes. The order matters, as each step expects what
    // the one before it left.
    void dryRunThenApply()
    {
        TestDatabase source, target;
        makeSource(source);
        makeTarget(target);
        QTemporaryDir dir;
        const QString file = writeFile(dir, "rules.json", exportOf(source));
        const QStringList before = dump(target);

        // The counts first, then what changes, in the same lines as the
        // import prints.
        const QStringList plan{"2 new, 1 changed, 0 unchanged, 1 not in the file (kept)",
                               "changed: \"Plain\" (group \"\"), rule 2",
                               "    CRITERIA: \"select 'p' as KEYWORD, 'old text' as DESCRIPTION\" -> "
                               "\"select 'p' as KEYWORD, 'new text' as DESCRIPTION\"",
                               "new: \"Awkward\" (group \"\")",
                               "new: \"Web\" (group \"web\")",
                               "not in the file: \"Other\" (group \"\"), rule 1 (kept)"};
        const ToolResult dry = runRulesTool({"import", "--server", target.server(), file, "--dry-run"});
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(dump(target), before);
        // The whole output is compared, so a further line would fail. The same plan is used for
        // the import below; only the last line differs.
        QCOMPARE(dry.out.split(u'\n', Qt::SkipEmptyParts), plan + QStringList{"dry run: nothing was written"});

        const ToolResult applied = runRulesTool({"import", "--server", target.server(), file});
        QCOMPARE(applied.exitCode, 0);
        QCOMPARE(applied.out.split(u'\n', Qt::SkipEmptyParts), plan + QStringList{"imported"});

        // Unchanged rules are folded into one line, unless listed.
        const ToolResult again = runRulesTool({"import", "--server", target.server(), file, "--dry-run"});
        // After the import the three rules of the file match the database, and "Other" is still
        // there because deleting was not asked for.
        QCOMPARE(again.out.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{"0 new, 0 changed, 3 unchanged, 1 not in the file (kept)",
                              "not in the file: \"Other\" (group \"\"), rule 1 (kept)",
                              "unchanged: 3 rule(s), not listed (--list-unchanged lists them)",
                              "dry run: nothing was written"}));
        const ToolResult listed
            = runRulesTool({"import", "--server", target.server(), file, "--dry-run", "--list-unchanged"});
        // Counts the lines that name a rule. The quotation mark in the pattern leaves out the
        // folded line, which goes on with a number, and the multiline option lets the pattern
        // match at the start of any line.
        QCOMPARE(listed.out.count(QRegularExpression("^unchanged: \"", QRegularExpression::MultilineOption)), 3);

        // Now "Other" goes, as the one rule that the file lacks, and three of four remain. This
        // needs no further consent, since the file does not empty the table.
        QCOMPARE(runRulesTool({"import", "--server", target.server(), file, "--delete-missing"}).exitCode, 0);
        const auto names = target.run("select ALERT_ID from tqav_AlertDefinitions order by ALERT_ID");
        QCOMPARE(names.first().rows.size(), 3);
        QCOMPARE(names.first().rows.first().first().textValue(), QStringLiteral("Awkward"));
    }

    // A name held twice stops the import, in the file or in the database,
    // also when the file does not name it ("Other" is only in the target).
    void ambiguousNameStops_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<QString>("twin");
        QTest::addColumn<QString>("problem");
        // The twin differs from "Plain" only in letter case and still counts as the same name. The
        // source then holds two such rules, the target one, with number 2.
        QTest::newRow("in the file") << true << "plain" << "2 rule(s) of the file, 1 of the database (2)";
        // The target numbers its rules 1 for "Other", 2 for "Plain" and 3 for the twin, hence 2
        // and 3 in the message.
        QTest::newRow("in the database") << false << "plain" << "1 rule(s) of the file, 2 of the database (2, 3)";
        // The file has no rule of this name, so nothing in it would touch the two. The import
        // stops nevertheless.
        QTest::newRow("in the database, not in the file") << false << "OTHER"
                                                           << "0 rule(s) of the file, 2 of the database (1, 3)";
    }
    void ambiguousNameStops()
    {
        QFETCH(bool, inFile);
        QFETCH(QString, twin);
        QFETCH(QString, problem);
        TestDatabase source, target;
        makeSource(source);
        makeTarget(target);
        // Added before the export, so that a twin in the source gets into the file.
        addRule(inFile ? source : target, twin, "select 'twin' as KEYWORD, 'd' as DESCRIPTION");
        QTemporaryDir dir;
        const QString file = writeFile(dir, "rules.json", exportOf(source));
        const QStringList before = dump(target);
        for (const QStringList &extra : {QStringList{}, QStringList{"--dry-run"}}) {
            const ToolResult r = runRulesTool(QStringList{"import", "--server", target.server(), file} + extra);
            QCOMPARE(r.exitCode, 3);
            // Letter case is ignored because the message may use the spelling of either twin. The
            // problem text is escaped, as its parentheses would otherwise be read as groups; the
            // anchors demand the whole line.
            const QRegularExpression line("^cannot import: the name \"" + twin + "\" \\(group \"\"\\) is ambiguous: "
                                              + QRegularExpression::escape(problem) + "$",
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::MultilineOption);
            QVERIFY2(r.out.contains(line), qPrintable(r.out));
            QVERIFY2(r.err.contains("nothing was imported"), qPrintable(r.err));
        }
        QCOMPARE(dump(target), before);
    }

    // Each file is refused whole, by the import and by its dry run alike,
    // with its fault named; the database is as it was. Files that are not
    // export's exit with 2 before the database is opened, files that this
    // database cannot take with 3.
    void refusedFile_data()
    {
        // The rows with status 2 are faults of the file itself; the two with status 3 are good
        // files that would empty this database.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Deleting is switched on for these files because that is where a misread one would do
        // most harm: a missing list of rules taken for an empty one would ask for every rule to
        // go.
        const QStringList deleting{"--delete-missing"};
        // The starting point for faults outside a rule: one good rule in a good frame, so that the
        // fault put in is the only one.
        const QString good = ruleFile("[" + ruleWith() + "]");
        QTest::newRow("no rules") << QString(good).replace(R"(, "rules": [)", R"(, "rulez": [)") << deleting << 2
                                  << R"("rules" is missing, not an array of rules)";
        QTest::newRow("rules an object") << ruleFile("{}") << deleting << 2 << R"("rules" is {}, not an array)";
        QTest::newRow("rules a text") << ruleFile(R"("all")") << deleting << 2 << R"("rules" is "all", not an array)";
        QTest::newRow("not an object") << "[1, 2]" << deleting << 2 << "not a JSON object";
        // The fault is on the third line, so the message has to count line breaks and not just
        // give an offset.
        QTest::newRow("broken JSON") << "{\"format\": \"qav-rules\",\n \"version\": 1,\n oops}" << deleting << 2
                                     << "at line 3, column";
        QTest::newRow("another format") << ruleFile("[]", R"("format": "other", "version": 1)") << deleting << 2
                                        << R"(its "format" is "other")";
        // A version that is cut to a whole number would pass as 1. The next row covers the other
        // near miss, the right digit as a text.
        QTest::newRow("version 1.9") << ruleFile("[]", R"("format": "qav-rules", "version": 1.9)") << deleting << 2
                                     << "format version 1.9 is not known";
        QTest::newRow("version as text") << ruleFile("[]", R"("format": "qav-rules", "version": "1")") << deleting
                                         << 2 << R"(format version "1" is not known)";
        QTest::newRow("a key export does not write") << ruleFile("[]", R"("format": "qav-rules", "version": 1, "x": 0)")
                                                     << deleting << 2 << R"(the key "x", which export does not write)";
        QTest::newRow("a column the table lacks") << QString(good).replace(R"("RuleGroup"])", R"("RuleGroup", "Colour"])")
                                                  << deleting << 2 << R"("columns" names "Colour", which is no column)";
        QTest::newRow("no RuleGroup") << ruleFile("[" + ruleWith(R"(, "RuleGroup": "")", "") + "]") << deleting << 2
                                      << R"(rule 1 ("Plain") lacks the field RuleGroup)";
        // A rule whose name is not a text can only be named by its place in the file. The next row
        // has a usable name, so its message gives both.
        QTest::newRow("a number as ALERT_ID") << ruleFile("[" + ruleWith(R"("Plain")", "5") + "]") << deleting << 2
                                              << "rule 1: ALERT_ID is 5, not a text";
        QTest::newRow("a number as RuleGroup") << ruleFile("[" + ruleWith(R"("RuleGroup": "")", R"("RuleGroup": 0)") + "]")
                                               << deleting << 2 << R"(rule 1 ("Plain"): RuleGroup is 0, not a text)";
        QTest::newRow("ENABLED yes") << ruleFile("[" + ruleWith("true", R"("yes")") + "]") << deleting << 2
                                     << R"(ENABLED is "yes", not a bit)";
        // A bit may be given as true, but a number other than 0 and 1 is no bit, and must not be
        // taken for true.
        QTest::newRow("ENABLED 2") << ruleFile("[" + ruleWith("true", "2") + "]") << deleting << 2
                                   << "ENABLED is 2, not a bit";
        QTest::newRow("SEQN a text") << ruleFile("[" + ruleWith("7", R"("7")") + "]") << deleting << 2
                                     << R"(SEQN is "7", not a whole number)";
        QTest::newRow("an unknown field") << ruleFile("[" + ruleWith(R"("SEQN": 7)", R"("SEQN": 7, "Colour": 1)") + "]")
                                          << deleting << 2 << R"(has the field "Colour", which the rule table lacks)";
        // Field names are compared without regard to letter case, so these two are the same column
        // and it would be unclear which value counts.
        QTest::newRow("a field in two cases")
            << ruleFile("[" + ruleWith(R"("SEQN": 7)", R"("SEQN": 7, "alert_id": "Other")") + "]") << deleting << 2
            << R"(gives the field ALERT_ID twice, as "ALERT_ID" and "alert_id")";
        // A QJsonObject holds a key once, so after parsing this fault can no longer be seen; it
        // has to be found in the text, which is why the message gives a line.
        QTest::newRow("a field twice, spelled alike")
            << ruleFile("[" + ruleWith(R"("SEQN": 7)", R"("SEQN": 7, "ALERT_ID": "Other")") + "]") << deleting << 2
            << R"(the key "ALERT_ID" is given twice in one object (line 1))";
        // The name is far longer than its column, and must be refused instead of cut short.
        QTest::newRow("a long ALERT_ID") << ruleFile("[" + ruleWith("Plain", QString(10240, u'x')) + "]") << deleting
                                         << 2 << "ALERT_ID is 10240 characters long; the column holds 20";
        // In a raw string the escape reaches the file as written, so the character arises only
        // when the JSON is read.
        QTest::newRow("a NUL in CRITERIA") << ruleFile("[" + ruleWith("select 1", R"(select 1\u0000)") + "]")
                                           << deleting << 2 << "CRITERIA holds a NUL character";
        QTest::newRow("a rule not an object") << ruleFile("[3]") << deleting << 2 << "rule 1 is 3, not an object";
        QTest::newRow("a rule of another group")
            << ruleFile("[" + ruleWith() + "]", R"("format": "qav-rules", "version": 1, "group": "web")") << deleting
            << 2 << R"(is of the rule group "", not of the file's group "web")";
        // Null and an empty group are told apart, in the message too: the row above says "" where
        // this one says null.
        QTest::newRow("a rule of no group in a file of one")
            << ruleFile("[" + ruleWith(R"("RuleGroup": "")", R"("RuleGroup": null)") + "]",
                        R"("format": "qav-rules", "version": 1, "group": "web")")
            << deleting << 2 << R"(is of the rule group null, not of the file's group "web")";
        QTest::newRow("deletes every rule") << ruleFile("[]") << deleting << 3
                                            << "the file would delete every rule of the database (2)";
        // The file is not empty, yet its only rule matches neither "Other" nor "Plain", so both
        // would be deleted. What counts is whether an existing rule remains, not whether the file
        // has rules.
        QTest::newRow("matches none, deletes every rule")
            << ruleFile("[" + ruleWith("Plain", "Newcomer") + "]") << deleting << 3
            << "the file would delete every rule of the database (2)";
    }
    void refusedFile()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        TestDatabase target;
        makeTarget(target);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "rules.json", file);
        const QStringList before = dump(target);
        // The dry run is held to the same refusal as the import, so a file that passes it is not
        // stopped later by one of these faults.
        for (const QStringList &extra : {QStringList{}, QStringList{"--dry-run"}}) {
            const ToolResult r = runRulesTool(QStringList{"import", "--server", target.server(), path} + args + extra);
            QCOMPARE(r.exitCode, exitCode);
            // The fault may be reported on either stream, so both are searched; the closing
            // statement has to be on the error stream.
            QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
            QVERIFY2(r.err.contains("nothing was imported"), qPrintable(r.err));
        }
        // Checked once, after both runs, so a write by either of them would show.
        QCOMPARE(dump(target), before);
    }

    // Told so, a file may delete every rule.
    void deletingEveryRuleWhenTold()
    {
        TestDatabase target;
        makeTarget(target);
        QTemporaryDir dir;
        // The same empty list that refusedFile() expects to be refused with --delete-missing
        // alone; the second option is what lets it through.
        const QString path = writeFile(dir, "rules.json", ruleFile("[]"));
        const ToolResult r = runRulesTool({"import", "--server", target.server(), path, "--delete-missing",
                                           "--allow-deleting-all"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(target.run("select * from tqav_AlertDefinitions").first().rows.isEmpty());
    }

    // The same file imported three times gives one copy of each rule, whatever
    // its names and groups hold (NULL, letter case, Unicode).
    void reimportAddsNoCopy()
    {
        TestDatabase source, target;
        makeSource(source);
        addRule(source, QString::fromUtf8("Zoë ✓"), "select 'z' as KEYWORD, 'd' as DESCRIPTION", "SQL", 1, "web");
        addRule(source, "No group", "select 'n' as KEYWORD, 'd' as DESCRIPTION");
        // Set by an update, as are the null name below and the capitals of "PLAIN". Null equals
        // nothing in SQL, so a plain comparison would not find these rules again and would add
        // them a second time.
        source.run("update tqav_AlertDefinitions set RuleGroup = null where ALERT_ID = 'No group'");
        addRule(source, "", "select 'u' as KEYWORD, 'd' as DESCRIPTION");
        source.run("update tqav_AlertDefinitions set ALERT_ID = null where ALERT_ID = ''");
        // Differs from the target's "Plain" in letter case only, so the first import has to change
        // that rule and not add another.
        source.run("update tqav_AlertDefinitions set ALERT_ID = 'PLAIN' where ALERT_ID = 'Plain'");
        makeTarget(target);
        QTemporaryDir dir;
        const QString file = writeFile(dir, "rules.json", exportOf(source));
        QStringList after;
        for (int round = 1; round <= 3; ++round) {
            const ToolResult r = runRulesTool({"import", "--server", target.server(), file});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            // The first round may write; its result is the measure for the two that follow, which
            // have to leave the database as it is.
            if (round == 1)
                after = dump(target);
            else
                QCOMPARE(dump(target), after);
        }
        // The target starts with 2 rules. Of the 6 in the file "PLAIN" matches one and the other 5
        // are new, which makes 7.
        QCOMPARE(target.run("select count(*) from tqav_AlertDefinitions").first().rows.first().first().integerValue(),
                 7);
        const ToolResult dry = runRulesTool({"import", "--server", target.server(), file, "--dry-run"});
        // The dry run agrees: all 6 rules of the file are found unchanged, with "Other" as the one
        // that the file lacks.
        QVERIFY2(dry.out.startsWith("0 new, 0 changed, 6 unchanged, 1 not in the file (kept)\n"), qPrintable(dry.out));
    }
};

// The generated code is included below because the class with Q_OBJECT is declared in a source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_RuleTransfer)
#include "tst_ruletransfer.moc"
