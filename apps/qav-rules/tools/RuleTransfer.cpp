/*
 * Moves alert rules between the table tqav_AlertDefinitions and files. readRuleTable turns rows
 * into JSON objects, which exportJson and exportSql write out; planImport compares a file's rules
 * with the database's and sorts them into new, changed, unchanged and missing; applyImport turns
 * that plan into statements in one transaction. Rules are paired by folded name and group, and
 * SEQN only addresses a row once it is known. planImport records its objections in plan.problems,
 * which applyImport does not read, so a caller must check them in between.
 */
#include "qav-rules/tools/RuleTransfer.h"

#include "qav-rules/tools/RuleFile.h"

#include "platform/Error.h"
#include "platform/TextRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

// These spellings go into the generated SQL; lookups in a rule go through field, which accepts
// them in any letter case.
const QString NameColumn = u"ALERT_ID"_s;
const QString GroupColumn = u"RuleGroup"_s;
const QString NumberColumn = u"SEQN"_s;

QJsonValue jsonOf(const qav::SqlValue &value)
{
    switch (value.type()) {
    case qav::SqlValue::Type::Null: return QJsonValue::Null;
    case qav::SqlValue::Type::Integer: return QJsonValue(value.integerValue());
    case qav::SqlValue::Type::Decimal: return value.decimalValue();
    case qav::SqlValue::Type::Boolean: return value.booleanValue();
    case qav::SqlValue::Type::Text: return value.textValue();
    }
    // Reached only when type() returns something outside the cases above, which then counts as
    // NULL.
    return QJsonValue::Null;
}

// The value of a column, its name in any letter case.
QJsonValue field(const QJsonObject &rule, const QString &column)
{
    // A scan instead of a keyed lookup, because QJsonObject compares its keys with regard to case.
    // Where two keys differ only in case, the first in the object's key order wins.
    for (auto it = rule.begin(); it != rule.end(); ++it) {
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    // Undefined tells an absent column from one that holds null; applyImport needs the difference
    // when it builds an insert.
    return QJsonValue::Undefined;
}

QString literal(const QJsonValue &value);

// A name or group as the database compares it: in any letter case, and a
// number as the digits that a text column holds.
QString folded(const QJsonValue &value)
{
    // Case folding, not lower-casing, so that letters with special forms compare equal too.
    if (value.isString())
        return value.toString().toCaseFolded();
    // The number 42 and the text "42" both give the key 42, and true gives 1.
    if (value.isDouble() || value.isBool())
        return literal(value);
    // Null and an absent column share this marker. The leading control character keeps it apart
    // from a rule that is really named "null".
    return QStringLiteral("\x01null");
}

// What a rule is matched by: its name and its rule group.
QString matchKey(const QJsonObject &rule)
{
    // The separator keeps the two parts from running together: without it, name "ab" with group
    // "c" would get the same key as name "a" with group "bc".
    return folded(field(rule, NameColumn)) + QChar(0x1f) + folded(field(rule, GroupColumn));
}

bool inGroup(const QJsonObject &rule, const std::optional<QString> &group)
{
    // Without a group every rule belongs. With one, a rule whose group is null or absent does not.
    const QJsonValue value = field(rule, GroupColumn);
    return !group || (value.isString() && value.toString().compare(*group, Qt::CaseInsensitive) == 0);
}

// Equal as the database holds them: a bit column's true is the number 1.
bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    // A bool counts as 1 or 0, so true equals 1 but not 2.
    const auto number = [](const QJsonValue &v) { return v.isBool() ? (v.toBool() ? 1.0 : 0.0) : v.toDouble(); };
    if ((a.isBool() || a.isDouble()) && (b.isBool() || b.isDouble()))
        return number(a) == number(b);
    // All other pairs must agree in type and content. Texts compare with regard to case here,
    // unlike in matchKey, so a rule renamed from "Dues" to "DUES" still finds its row and shows up
    // as changed.
    return a == b;
}

QString literal(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? u"1"_s : u"0"_s;
    // JSON numbers are doubles here, so whole ones need care to come out as plain digits: 5.0
    // gives 5. Below 1e15 each whole number is held exactly and fits a qint64, which makes the
    // cast sound. Other numbers get 17 significant digits, enough to read the same double back;
    // 0.1 becomes 0.10000000000000001.
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == std::floor(number) && std::abs(number) < 1e15 ? QString::number(qint64(number))
                                                                       : QString::number(number, 'g', 17);
    }
    // The N prefix makes it a Unicode literal, without which characters outside the server's code
    // page would be lost.
    if (value.isString())
        return u'N' + qav::text::sqlLiteral(value.toString());
    // Null ends here, and so does an absent value.
    return u"NULL"_s;
}

// The form for people, not for SQL: quotes and escapes keep a text with line breaks on one line of
// the plan. The backslash must be replaced first, or the backslashes that the later steps add
// would be doubled as well.
QString display(const QJsonValue &value)
{
    if (value.isString())
        return u'"'
               + value.toString()
                     .replace(u'\\', u"\\\\"_s)
                     .replace(u'"', u"\\\""_s)
                     .replace(u'\n', u"\\n"_s)
                     .replace(u'\r', u"\\r"_s)
                     .replace(u'\t', u"\\t"_s)
               + u'"';
    return literal(value);
}

QString matchCondition(const QJsonObject &rule)
{
    // SQL's "= NULL" matches no row, hence the separate form for null. A rule "Dues" without a
    // group gives: ALERT_ID = N'Dues' and RuleGroup is null.
    const auto condition = [](const QString &column, const QJsonValue &value) {
        return value.isString() ? column + u" = "_s + literal(value) : column + u" is null"_s;
    };
    return condition(NameColumn, field(rule, NameColumn)) + u" and "_s
           + condition(GroupColumn, field(rule, GroupColumn));
}

// Keeps the order and drops SEQN, so that a number from another database never gets into an update
// or insert.
QStringList writableColumns(const QStringList &columns)
{
    QStringList writable;
    for (const QString &column : columns) {
        if (column.compare(NumberColumn, Qt::CaseInsensitive) != 0)
            writable.append(column);
    }
    return writable;
}

QString ruleLabel(const PlannedRule &rule)
{
    // Both parts go in with one arg call, so a "%2" inside the name stays as it is.
    return QStringLiteral("\"%1\" (group \"%2\")").arg(rule.name, rule.group);
}

} // namespace

// Gives other code the same lookup that the matching uses.
QJsonValue ruleField(const QJsonObject &rule, const QString &column)
{
    return field(rule, column);
}

QString valueLiteral(const QJsonValue &value)
{
    return literal(value);
}

// Reads the whole table and filters here, so that the group is compared by inGroup, exactly as
// planImport compares it.
RuleTable readRuleTable(qav::Connection &connection, const std::optional<QString> &group)
{
    const QList<qav::SqlResult> results = connection.execute(u"select * from tqav_AlertDefinitions"_s);
    RuleTable table;
    table.group = group;
    // value(0) gives an empty result when the query returned none; the table then has neither
    // columns nor rules.
    const qav::SqlResult result = results.value(0);
    table.columns = result.columns;
    for (const QList<qav::SqlValue> &row : result.rows) {
        QJsonObject rule;
        for (qsizetype c = 0; c < row.size(); ++c)
            rule.insert(result.columns.value(c), jsonOf(row[c]));
        if (inGroup(rule, group))
            table.rules.append(rule);
    }
    // The order does not depend on how the server returns the rows, so two exports of the same
    // rules list them alike. Rules with a null group come ahead of ordinary group names, because
    // their key starts with U+0001. SEQN decides only between rules of the same name and group.
    std::stable_sort(table.rules.begin(), table.rules.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const QString groupA = folded(field(a, GroupColumn)), groupB = folded(field(b, GroupColumn));
        if (groupA != groupB)
            return groupA < groupB;
        const QString nameA = folded(field(a, NameColumn)), nameB = folded(field(b, NameColumn));
        if (nameA != nameB)
            return nameA < nameB;
        return field(a, NumberColumn).toInteger() < field(b, NumberColumn).toInteger();
    });
    return table;
}

// The column list is written separately because a JSON object sorts its keys and would lose the
// table's order.
QByteArray exportJson(const RuleTable &table)
{
    QJsonArray rules;
    for (const QJsonObject &rule : table.rules)
        rules.append(rule);
    QJsonObject document{{u"format"_s, RuleFileFormat},
                         {u"version"_s, RuleFileVersion},
                         {u"columns"_s, QJsonArray::fromStringList(table.columns)},
                         {u"rules"_s, rules}};
    // Present only for an export of one group. planImport limits the database side to the group of
    // the file's table, so rules of other groups do not count as missing.
    if (table.group)
        document.insert(u"group"_s, *table.group);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// Writes an update and a guarded insert for each rule. If the rule exists, the update hits it and
// the insert selects nothing; if not, the update touches no row and the insert adds one.
QString exportSql(const RuleTable &table)
{
    const QStringList columns = writableColumns(table.columns);
    // With xact_abort on, a run-time error rolls back the whole transaction instead of only the
    // failing statement. The group goes in with the last arg call, so a percent sign in it is not
    // taken for a placeholder.
    QString script
        = QStringLiteral("-- QAV alert rules written by qav-rules export --sql (format %1): %2 rule(s)%3.\n"
                         "-- Run it on the iMIS database as one batch. Each rule replaces the rule of the same\n"
                         "-- name (ALERT_ID) and rule group, or is added; other rules are left as they are.\n"
                         "set xact_abort on;\nbegin transaction;\n")
              .arg(RuleFileVersion)
              .arg(table.rules.size())
              .arg(table.group ? QStringLiteral(" of the group \"%1\"").arg(*table.group) : QString());
    for (const QJsonObject &rule : table.rules) {
        QStringList assignments, values;
        // Both lists are built from the same columns in the same order, which the insert depends
        // on. A column that the rule lacks is written as NULL.
        for (const QString &column : columns) {
            assignments.append(column + u" = "_s + literal(field(rule, column)));
            values.append(literal(field(rule, column)));
        }
        const QString condition = matchCondition(rule);
        // The texts go in with a single arg call, so that something like "%2" inside a rule's own
        // query is left alone.
        script += QStringLiteral("update tqav_AlertDefinitions set %1 where %2;\n")
                      .arg(assignments.join(u", "_s), condition);
        script += QStringLiteral("insert into tqav_AlertDefinitions (%1) select %2 where not exists "
                                 "(select 1 from tqav_AlertDefinitions where %3);\n")
                      .arg(columns.join(u", "_s), values.join(u", "_s), condition);
    }
    return script + u"commit transaction;\n"_s;
}

int ImportPlan::count(PlannedRule::Kind kind) const
{
    return int(std::count_if(rules.cbegin(), rules.cend(), [kind](const PlannedRule &r) { return r.kind == kind; }));
}

namespace {

// A null name or group becomes an empty text, which is what the labels then show. The number is
// that of the rule passed in, whichever side it comes from.
PlannedRule plannedFrom(const QJsonObject &rule, PlannedRule::Kind kind)
{
    PlannedRule planned;
    planned.kind = kind;
    planned.name = field(rule, NameColumn).toString();
    planned.group = field(rule, GroupColumn).toString();
    planned.seqn = qint32(field(rule, NumberColumn).toInteger());
    return planned;
}

// Every name that two rules hold, in the file or in the database, whether
// or not the file names it: matching by name cannot tell them apart.
void noteAmbiguousNames(const QMap<QString, QList<QJsonObject>> &inDatabase,
                        const QMap<QString, QList<QJsonObject>> &inFile, ImportPlan &plan)
{
    // A key that both sides hold would otherwise be reported twice. Joining two sorted lists does
    // not give a sorted one, hence the sort.
    QStringList keys = inDatabase.keys() + inFile.keys();
    keys.removeDuplicates();
    std::sort(keys.begin(), keys.end());
    for (const QString &key : keys) {
        const QList<QJsonObject> fileRules = inFile.value(key), databaseRules = inDatabase.value(key);
        if (fileRules.size() < 2 && databaseRules.size() < 2)
            continue;
        // The SEQNs let the reader find the rows in question. With one rule in the file and rows 7
        // and 9 in the database, the message ends: 1 rule(s) of the file, 2 of the database (7,
        // 9).
        QStringList numbers;
        for (const QJsonObject &rule : databaseRules)
            numbers << QString::number(field(rule, NumberColumn).toInteger());
        // One of the lists holds at least two rules at this point, so first() is never called on
        // an empty list.
        const QJsonObject &first = fileRules.isEmpty() ? databaseRules.first() : fileRules.first();
        plan.problems.append(QStringLiteral("the name %1 is ambiguous: %2 rule(s) of the file, %3 of the database%4")
                                 .arg(ruleLabel(plannedFrom(first, PlannedRule::New)))
                                 .arg(fileRules.size())
                                 .arg(databaseRules.size())
                                 .arg(numbers.isEmpty() ? QString() : u" ("_s + numbers.join(u", "_s) + u')'));
    }
}

void noteDeletingEverything(qsizetype inScope, const RuleTable &file, ImportPlan &plan)
{
    // Counts the Missing entries of the plan, so they must be in it already. With 3 rules in
    // scope, 2 missing pass and 3 missing are a problem.
    if (!plan.deleteMissing || inScope == 0 || plan.count(PlannedRule::Missing) < inScope)
        return;
    plan.problems.append(QStringLiteral("the file would delete every rule of the database%1 (%2): none of them is "
                                        "in the file; give --allow-deleting-all if that is meant")
                             .arg(file.group ? QStringLiteral(" of the group \"%1\"").arg(*file.group) : QString())
                             .arg(inScope));
}

} // namespace

ImportPlan planImport(const RuleTable &database, const RuleTable &file, const ImportOptions &options)
{
    ImportPlan plan;
    plan.deleteMissing = options.deleteMissing;
    for (const QString &column : file.columns) {
        if (!database.columns.contains(column, Qt::CaseInsensitive))
            plan.problems.append(QStringLiteral("the file has the column %1, which the rule table lacks").arg(column));
    }
    // Each key holds a list, not a single rule, so that duplicates survive to be reported.
    QMap<QString, QList<QJsonObject>> inDatabase, inFile;
    qsizetype inScope = 0;
    for (const QJsonObject &rule : database.rules) {
        if (inGroup(rule, file.group)) {
            inDatabase[matchKey(rule)].append(rule);
            ++inScope;
        }
    }
    for (const QJsonObject &rule : file.rules)
        inFile[matchKey(rule)].append(rule);
    // Only records the ambiguous names; the loop below has to skip them itself.
    noteAmbiguousNames(inDatabase, inFile, plan);

    for (const QJsonObject &rule : file.rules) {
        // For a name that the database lacks, operator[] adds an empty list, which reads as no
        // match.
        const QList<QJsonObject> &matches = inDatabase[matchKey(rule)];
        if (inFile[matchKey(rule)].size() > 1 || matches.size() > 1)
            continue; // named above
        PlannedRule planned = plannedFrom(rule, PlannedRule::New);
        // The file's number belongs to the database it was exported from. It is cleared here and
        // replaced below by the matching row's, which applyImport updates by.
        planned.seqn = 0;
        planned.fileRule = rule;
        if (!matches.isEmpty()) {
            const QJsonObject &current = matches.first();
            planned.seqn = qint32(field(current, NumberColumn).toInteger());
            // Only the file's columns are compared, so a column that the file does not have keeps
            // its value in the database.
            for (const QString &column : writableColumns(file.columns)) {
                const QJsonValue before = field(current, column), after = field(rule, column);
                if (!sameValue(before, after))
                    planned.changes.append({column, before, after});
            }
            planned.kind = planned.changes.isEmpty() ? PlannedRule::Unchanged : PlannedRule::Changed;
        }
        plan.rules.append(planned);
    }
    // Missing rules enter the plan even when they will be kept, since the count line and the
    // description name them either way.
    for (const QJsonObject &rule : database.rules) {
        if (inGroup(rule, file.group) && !inFile.contains(matchKey(rule)))
            plan.rules.append(plannedFrom(rule, PlannedRule::Missing));
    }
    // Must come after the loop above, whose Missing entries it counts.
    if (!options.allowDeletingAll)
        noteDeletingEverything(inScope, file, plan);
    return plan;
}

QString countLine(const ImportPlan &plan)
{
    // The fourth number counts the missing rules whether or not they go; the word in parentheses
    // tells which.
    return QStringLiteral("%1 new, %2 changed, %3 unchanged, %4 not in the file (%5)")
        .arg(plan.count(PlannedRule::New))
        .arg(plan.count(PlannedRule::Changed))
        .arg(plan.count(PlannedRule::Unchanged))
        .arg(plan.count(PlannedRule::Missing))
        .arg(plan.deleteMissing ? u"deleted"_s : u"kept"_s);
}

QStringList describePlan(const ImportPlan &plan, bool listUnchanged)
{
    QStringList lines;
    for (const QString &problem : plan.problems)
        lines << u"cannot import: "_s + problem;
    lines << countLine(plan);
    // What changes first, in this order; the unchanged rules last, folded
    // into one line unless asked for.
    for (const PlannedRule::Kind kind : {PlannedRule::Changed, PlannedRule::New, PlannedRule::Missing}) {
        // One pass over the rules for each kind, so that within a kind they keep the plan's order.
        for (const PlannedRule &rule : plan.rules) {
            if (rule.kind != kind)
                continue;
            switch (rule.kind) {
            case PlannedRule::New: lines << u"new: "_s + ruleLabel(rule); break;
            case PlannedRule::Changed:
                lines << QStringLiteral("changed: %1, rule %2").arg(ruleLabel(rule)).arg(rule.seqn);
                // Old and new value go in with one arg call, so that placeholders within them are
                // not expanded.
                for (const FieldChange &change : rule.changes)
                    lines << QStringLiteral("    %1: %2 -> %3")
                                 .arg(change.column, display(change.before), display(change.after));
                break;
            case PlannedRule::Missing:
                lines << QStringLiteral("not in the file: %1, rule %2 (%3)")
                             .arg(ruleLabel(rule))
                             .arg(rule.seqn)
                             .arg(plan.deleteMissing ? u"deleted"_s : u"kept"_s);
                break;
            case PlannedRule::Unchanged: break;
            }
        }
    }
    const int unchanged = plan.count(PlannedRule::Unchanged);
    if (listUnchanged) {
        for (const PlannedRule &rule : plan.rules) {
            if (rule.kind == PlannedRule::Unchanged)
                lines << QStringLiteral("unchanged: %1, rule %2").arg(ruleLabel(rule)).arg(rule.seqn);
        }
    } else if (unchanged > 0) {
        lines << QStringLiteral("unchanged: %1 rule(s), not listed (--list-unchanged lists them)").arg(unchanged);
    }
    return lines;
}

// Builds all statements before it opens the transaction, so that locks are held only while they
// run. Rows are addressed by the SEQN from planning, so the plan must have been made from this
// same database. The column list is the database's, and it is used for the inserts.
void applyImport(qav::Connection &connection, const ImportPlan &plan, const QStringList &databaseColumns)
{
    QStringList statements;
    for (const PlannedRule &rule : plan.rules) {
        if (rule.kind == PlannedRule::Changed) {
            QStringList assignments;
            // Sets only the columns that differ. A Changed rule has at least one, so the set
            // clause is never empty.
            for (const FieldChange &change : rule.changes)
                assignments << change.column + u" = "_s + literal(change.after);
            statements << QStringLiteral("update tqav_AlertDefinitions set %1 where SEQN = %2")
                              .arg(assignments.join(u", "_s))
                              .arg(rule.seqn);
        } else if (rule.kind == PlannedRule::New) {
            QStringList columns, values;
            for (const QString &column : writableColumns(databaseColumns)) {
                // A null in the file is inserted as NULL, while a column absent from the file's
                // rule is left out of the statement.
                const QJsonValue value = field(rule.fileRule, column);
                if (value.isUndefined())
                    continue; // the table's default
                columns << column;
                values << literal(value);
            }
            statements << QStringLiteral("insert into tqav_AlertDefinitions (%1) values (%2)")
                              .arg(columns.join(u", "_s), values.join(u", "_s));
        } else if (rule.kind == PlannedRule::Missing && plan.deleteMissing) {
            statements << QStringLiteral("delete from tqav_AlertDefinitions where SEQN = %1").arg(rule.seqn);
        }
    }
    // Stands outside the try: if it fails, there is nothing to roll back.
    connection.execute(u"begin transaction"_s);
    try {
        for (const QString &statement : statements)
            connection.execute(statement);
        // Inside the try, so that a failing commit is rolled back too.
        connection.execute(u"commit transaction"_s);
    } catch (const qav::Error &) {
        // A failing rollback must not replace the error that caused it, so it is caught on its
        // own.
        try {
            connection.execute(u"rollback transaction"_s);
        } catch (const qav::Error &) {
            // The failure ended the transaction already.
        }
        // Rethrows the first error, not one from the rollback.
        throw;
    }
}

} // namespace qavrules
