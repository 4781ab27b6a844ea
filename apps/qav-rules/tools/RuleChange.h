#pragma once

#include "qav-rules/tools/RuleTransfer.h"

#include "data/modSubroutines.h"
#include "engine/AlertRules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qavrules {

// What a change does to one rule of the rule table.
struct RuleStatus
{
    enum Kind { Unchanged, Changed, New, Deleted };
    Kind kind = Unchanged;
    QString name;
    QStringList columns; // Changed: the columns whose value changes
};

QString statusName(RuleStatus::Kind kind);

// The enabled desktop rules as they would be after a change, in the form in
// which the engine runs them: held in memory only, never written anywhere.
struct CandidateRules
{
    QList<qav::AlertRule> rules;        // the spare entry past the last rule included
    QHash<qint32, QString> names;       // of the rules after the change
    QHash<qint32, RuleStatus> statuses; // every rule the change touches, and the unchanged ones
};

// The rules after the import that `plan` describes, from the rules that the
// engine reads now (`current`, in its order) and the whole rule table
// (`table`): changed rules in their places, rules deleted or switched off
// left out, new rules (numbered after the highest number there is, as the
// database will number them) and rules switched on added in the order of
// their numbers. Whether a rule whose ENABLED or RuleGroup a change gives
// is one of the enabled desktop rules, the database says, by the engine's
// own condition (ENABLED = 1 and RuleGroup = ''), so that its comparison of
// texts counts; nothing is written. Throws qav::Error.
CandidateRules candidateRules(qav::Connection &connection, const QList<qav::AlertRule> &current, const RuleTable &table,
                              const ImportPlan &plan);

} // namespace qavrules
