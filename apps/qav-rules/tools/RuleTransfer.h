#pragma once

#include "data/Connection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qavrules {

// The rule table as it is: every column in the table's order, the rules in a
// stable order (rule group, name, then number; names and groups compared
// without regard to letter case, as the servers compare them). Values are
// JSON values: texts, numbers, true/false for bit columns, null for NULL.
struct RuleTable
{
    QStringList columns;
    QList<QJsonObject> rules;
    std::optional<QString> group; // only the rules of this group, when given
};

// The value of a column of a rule, its name in any letter case; undefined
// when the rule lacks it.
QJsonValue ruleField(const QJsonObject &rule, const QString &column);
// A value as a T-SQL literal (N'text' with its quotes doubled, digits, NULL).
QString valueLiteral(const QJsonValue &value);

// Reads the rules (of one group, when given). Throws qav::Error.
RuleTable readRuleTable(qav::Connection &connection, const std::optional<QString> &group);

// The rules as a JSON document with its format version.
QByteArray exportJson(const RuleTable &table);
// The same rules as a T-SQL script that updates the rule of the same name and
// group, or adds it, in one transaction; other rules are left alone.
QString exportSql(const RuleTable &table);

struct FieldChange
{
    QString column;
    QJsonValue before;
    QJsonValue after;
};

// What an import does with one rule.
struct PlannedRule
{
    enum Kind { New, Changed, Unchanged, Missing }; // Missing: in the database, not in the file
    Kind kind = New;
    QString name;
    QString group;
    qint32 seqn = 0; // the rule in the database
    QJsonObject fileRule;
    QList<FieldChange> changes;
};

struct ImportPlan
{
    QList<PlannedRule> rules;
    // Each stops the import before anything is written: a name that two rules
    // hold (in the file, or in the database even where the file does not
    // name it), a column that the rule table lacks, deleting every rule.
    QStringList problems;
    bool deleteMissing = false; // the rules of the database that the file lacks are deleted

    int count(PlannedRule::Kind kind) const;
};

struct ImportOptions
{
    bool deleteMissing = false;
    bool allowDeletingAll = false; // a file that none of the rules is in may delete them all
};

// Matches the file's rules with the database's by name (ALERT_ID) and rule
// group, never by number. Rules of the database outside the file's group are
// not looked at.
ImportPlan planImport(const RuleTable &database, const RuleTable &file, const ImportOptions &options);

// "2 new, 1 changed, 14 unchanged, 0 not in the file (kept)": the import and
// its dry run print it alike.
QString countLine(const ImportPlan &plan);

// The plan in words, one line each: the problems, the count line, then what
// changes (changed rules with each field's old and new value, new rules, the
// rules of the database that the file lacks) and last the unchanged rules,
// one line for all of them unless `listUnchanged`.
QStringList describePlan(const ImportPlan &plan, bool listUnchanged = false);

// Applies the plan in one transaction; on a failure it is rolled back and the
// error thrown (qav::Error). Missing rules are deleted only when the plan
// says so.
void applyImport(qav::Connection &connection, const ImportPlan &plan, const QStringList &databaseColumns);

} // namespace qavrules
