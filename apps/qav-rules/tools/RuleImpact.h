#pragma once

#include "qav-rules/tools/ImpactReport.h"
#include "qav-rules/tools/RecordJobs.h"
#include "qav-rules/tools/RecordRun.h"
#include "qav-rules/tools/RuleChange.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qavrules {

// How one record's alerts differ between two runs, as staff meet them.
struct RecordDiff
{
    int gained = 0, lost = 0, changed = 0;
    bool firstPageChanged = false;
    int newErrors = 0, fixedErrors = 0;
    std::array<int, AutomationCount> started{}, stopped{};
    struct PerRule
    {
        int gained = 0, lost = 0, changed = 0;
        QStringList fields;
    };
    QHash<qint32, PerRule> rules; // by the rule that gave the alerts

    bool any() const { return gained + lost + changed + newErrors + fixedErrors > 0; }
};

// Compares the alerts of a record before and after: alerts of the same rule
// that are alike in every field that staff meet pair first, then the rest
// of that rule in display order (changed); what is left is gained or lost.
// Automation of a pair starts or stops with its flag (an action also when
// its kind or text changes); a gained alert's all start, a lost one's stop.
RecordDiff compareRecords(const RecordOutcome &before, const RecordOutcome &after);

// Runs the rules as they are and as they would be after a change over the
// same records, each set as the panel runs them, each record's runs in
// transactions that are rolled back, and reports what staff would see and
// undergo differently. The candidate rules are held in memory only.
class RuleImpact
{
public:
    RuleImpact(qav::modSubroutines &db, CollectingPlatform &platform);

    std::function<void(int done, int total)> progress;
    std::function<bool()> stopRequested;
    int maxExamples = 10;

    // Reads the rules as they are and makes the candidate rules from the
    // change (a file of rules, or another database's rule table, as import
    // would apply it). False with the reason when the rules cannot be read;
    // the plan's problems (a name that two rules hold, ...) are in plan().
    bool prepare(const RuleTable &change, const ImportOptions &options, QString *error);
    const ImportPlan &plan() const { return m_plan; }
    bool setJobs(int jobs, const qav::ConnectionTarget &target, QString *error);
    ImpactReport run(const QStringList &ids);

private:
    struct Outcome;
    Outcome compare(RecordRunner &runner, const QString &id) const;

    qav::modSubroutines &m_db;
    CollectingPlatform &m_platform;
    ImportPlan m_plan;
    RuleSet m_before, m_after;
    QHash<qint32, QString> m_beforeNames;
    CandidateRules m_candidate;
    RecordJobs m_jobs;
};

} // namespace qavrules
