#pragma once

#include "engine/AlertRules.h"
#include "generated/qavcore_export.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qav {

class ReportCollector;

// A report of a run of the rules: the rule that was running (0 outside any
// rule: the reading of the rules, the output table, the ordering, the fixed
// text) and its text on one line.
struct RuleError
{
    qint32 rule = 0;
    QString message;
};

// The alerts of one ID as the panel gives them.
struct IdAlerts
{
    QList<AlertRule> rules;           // as read (or given), the spare entry past the last included
    QList<AlertOutput> alerts;        // in display order
    QList<RuleError> errors;          // in the order reported; none where the platform shows them
    bool listFull = false;            // the 101st alert was collected: the list takes no more
    std::optional<QString> fixedText; // when asked for
    bool stopped = false;             // ended early on request: the rest is missing
};

// What a run is asked for.
struct IdRunOptions
{
    QString ruleGroup; // the desktop's rules by default
    bool withFixedText = false;
    // Asked after each rule and before the fixed text; true ends the run
    // there, with `stopped` set.
    std::function<bool()> stopRequested;
};

// The one run of the rules for an ID, for the panel, the web service and the
// rule tools: read the enabled rules of a group, run them, order the list
// and, when asked, compute the fixed text. A program whose platform is a
// ReportCollector gets each report back with the rule it belongs to, and the
// full list as `listFull` in place of the panel's box.
class QAVCORE_EXPORT AlertRun
{
public:
    explicit AlertRun(modSubroutines &database, ReportCollector *reports = nullptr);
    AlertRun(const AlertRun &) = delete;
    AlertRun &operator=(const AlertRun &) = delete;

    // The reading, the run and the ordering as steps 100, 110 and 120 of
    // `proc` (the panel's RefreshItems, which guards the panel: once it is
    // gone, nothing more runs and the result is empty).
    IdAlerts alertsOf(const QString &id, const IdRunOptions &options, Procedure &proc);
    // The same in a procedure of its own, reported as the panel's.
    IdAlerts alertsOf(const QString &id, const IdRunOptions &options = {});
    // Rules read once, run for one ID after another (the survey).
    IdAlerts alertsOf(const QString &id, const QList<AlertRule> &rules, const IdRunOptions &options = {});

    // What pqav_calculate_fixed_text gives for the ID and the current login
    // (empty when it fails, after the report).
    QString fixedText(const QString &id);

    // Called after each rule that ran, with its time and the reports that
    // came while it ran.
    std::function<void(const AlertRule &rule, qint64 microseconds, const QStringList &errors)> ruleFinished;

    // The list and the procedures that fill it, with their hooks for tools.
    AlertRules &rules() { return m_rules; }
    const AlertRules &rules() const { return m_rules; }

private:
    struct Current;
    IdAlerts run(const QString &id, const QList<AlertRule> *given, const IdRunOptions &options, Procedure &proc);
    void takeReports(IdAlerts &result, qint32 rule);
    static bool stopNow(const Current &current);

    modSubroutines &m_db;
    ReportCollector *m_reports;
    AlertRules m_rules;
    Current *m_current = nullptr;
};

} // namespace qav
