/*
 * Works out in memory which rules the engine would run after an import, and what the import does
 * to each rule of the table. The plan's entries are walked once over a copy of the current list,
 * with the table's rows as the source of a changed rule's fields. The database is asked only when
 * a change touches ENABLED or RuleGroup or a rule is new; the question is a select on literals and
 * reads no table.
 */
#include "qav-rules/tools/RuleChange.h"

#include "platform/Error.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

qint32 seqnOf(const QJsonObject &rule)
{
    return qint32(ruleField(rule, u"SEQN"_s).toInteger());
}

QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// Whether the database takes the row as one of the enabled desktop rules.
bool enabledDesktopRule(qav::Connection &connection, const QJsonObject &row)
{
    const QList<qav::SqlResult> results = connection.execute(
        QStringLiteral("select case when %1 = 1 and %2 = '' then 1 else 0 end")
            .arg(valueLiteral(ruleField(row, u"ENABLED"_s)), valueLiteral(ruleField(row, u"RuleGroup"_s))));
    return results.value(0).rows.value(0).value(0).integerValue() == 1;
}

qav::AlertRule engineRule(qint32 seqn, const QJsonObject &row)
{
    qav::AlertRule rule;
    rule.Seqn = seqn;
    rule.Criteria = textOf(ruleField(row, u"CRITERIA"_s));
    rule.Description = textOf(ruleField(row, u"DESCRIPTION"_s));
    rule.AlertType = textOf(ruleField(row, u"ALERT_TYPE"_s));
    return rule;
}

// The row after the change, and whether its membership may differ.
struct ChangedRow
{
    QJsonObject row;
    bool membershipChanges = false;
};

// A change overwrites the row's key whatever its letter case, so the row keeps its own spelling. A
// column that the row lacks is not added.
ChangedRow applied(const QJsonObject &row, const PlannedRule &planned)
{
    ChangedRow result{row, false};
    for (const FieldChange &change : planned.changes) {
        for (auto it = result.row.begin(); it != result.row.end(); ++it) {
            if (it.key().compare(change.column, Qt::CaseInsensitive) == 0)
                it.value() = change.after;
        }
        if (change.column.compare(u"ENABLED"_s, Qt::CaseInsensitive) == 0
            || change.column.compare(u"RuleGroup"_s, Qt::CaseInsensitive) == 0)
            result.membershipChanges = true;
    }
    return result;
}

// Puts a rule into the list in the order of the numbers, before the spare
// entry.
void insertByNumber(QList<qav::AlertRule> &rules, const qav::AlertRule &rule)
{
    // The search stops at the spare entry at the latest: with 3, 7 and the spare entry in the
    // list, 5 goes before 7 and 9 before the spare entry.
    const auto place = std::find_if(rules.begin(), rules.end(), [&rule](const qav::AlertRule &other) {
        return other.Seqn == 0 || other.Seqn > rule.Seqn;
    });
    rules.insert(place, rule);
}

} // namespace

QString statusName(RuleStatus::Kind kind)
{
    switch (kind) {
    case RuleStatus::Unchanged: return u"unchanged"_s;
    case RuleStatus::Changed: return u"changed"_s;
    case RuleStatus::New: return u"new"_s;
    case RuleStatus::Deleted: return u"deleted"_s;
    }
    return {};
}

CandidateRules candidateRules(qav::Connection &connection, const QList<qav::AlertRule> &current, const RuleTable &table,
                              const ImportPlan &plan)
{
    CandidateRules result;
    QHash<qint32, QJsonObject> rows;
    qint32 highest = 0;
    // Each row of the table counts for the highest number, whether or not the engine runs it, so a
    // new rule cannot take a number in use.
    for (const QJsonObject &row : table.rules) {
        const qint32 seqn = seqnOf(row);
        rows.insert(seqn, row);
        highest = std::max(highest, seqn);
        result.names.insert(seqn, textOf(ruleField(row, u"ALERT_ID"_s)));
        result.statuses.insert(seqn, {RuleStatus::Unchanged, result.names.value(seqn), {}});
    }
    // Taken before the plan is applied and left as it is, so that membership is judged by the
    // engine's present list, not by the one being edited.
    QSet<qint32> running;
    for (const qav::AlertRule &rule : current) {
        if (rule.Seqn != 0)
            running.insert(rule.Seqn);
    }
    QList<qav::AlertRule> rules = current;
    if (rules.isEmpty() || rules.last().Seqn != 0)
        rules.append(qav::AlertRule{});
    const auto remove
        = [&rules](qint32 seqn) { rules.removeIf([seqn](const qav::AlertRule &rule) { return rule.Seqn == seqn; }); };

    // New rules are gathered apart: their numbers lie above those of the table, so they go on at
    // the end without a search for their place.
    QList<qav::AlertRule> added;
    for (const PlannedRule &planned : plan.rules) {
        if (planned.kind == PlannedRule::Missing && plan.deleteMissing) {
            remove(planned.seqn);
            result.statuses[planned.seqn].kind = RuleStatus::Deleted;
        } else if (planned.kind == PlannedRule::Changed) {
            const ChangedRow changed = applied(rows.value(planned.seqn), planned);
            RuleStatus &status = result.statuses[planned.seqn];
            status.kind = RuleStatus::Changed;
            for (const FieldChange &change : planned.changes)
                status.columns.append(change.column);
            result.names.insert(planned.seqn, textOf(ruleField(changed.row, u"ALERT_ID"_s)));
            // Without a change to ENABLED or RuleGroup the rule runs exactly if it ran before,
            // which saves a question to the database.
            const bool runs = changed.membershipChanges ? enabledDesktopRule(connection, changed.row)
                                                        : running.contains(planned.seqn);
            const qav::AlertRule rule = engineRule(planned.seqn, changed.row);
            // A rule that ran keeps its place and gets its new texts, one switched on is placed by
            // its number, and one that does not run is removed, which does nothing if it was not
            // in the list.
            if (!runs)
                remove(planned.seqn);
            else if (running.contains(planned.seqn))
                std::replace_if(
                    rules.begin(), rules.end(), [&](const qav::AlertRule &r) { return r.Seqn == rule.Seqn; }, rule);
            else
                insertByNumber(rules, rule);
        } else if (planned.kind == PlannedRule::New) {
            // Counted up even when the rule turns out not to run, as it takes a number in the
            // table all the same: with 40 as the highest, a disabled new rule is 41 and the next
            // one 42.
            const qint32 seqn = ++highest;
            result.names.insert(seqn, planned.name);
            result.statuses.insert(seqn, {RuleStatus::New, planned.name, {}});
            if (enabledDesktopRule(connection, planned.fileRule))
                added.append(engineRule(seqn, planned.fileRule));
        }
    }
    rules.removeLast(); // the spare entry, to come after the new rules
    rules.append(added);
    rules.append(qav::AlertRule{});
    result.rules = rules;
    return result;
}

} // namespace qavrules
