#include "engine/AlertRun.h"

#include "engine/ReportCollector.h"
#include "platform/TextRules.h"

#include <utility>

namespace qav {

// The run in progress, for the engine's hooks; a run nested inside a box of
// another takes the place of the outer one until it ends.
struct AlertRun::Current
{
    IdAlerts &result;
    const IdRunOptions &options;
};

AlertRun::AlertRun(modSubroutines &database, ReportCollector *reports)
    : m_db(database),
      m_reports(reports),
      m_rules(database)
{
    // A program that collects its reports learns of the full list from the
    // result; the panel shows its box.
    m_rules.showsLimitBox = m_reports == nullptr;
    m_rules.ruleFinished = [this](const AlertRule &rule, qint64 microseconds) {
        if (!m_current)
            return;
        QList<RuleError> &errors = m_current->result.errors;
        const qsizetype first = errors.size();
        takeReports(m_current->result, rule.Seqn);
        if (!ruleFinished)
            return;
        QStringList messages;
        for (qsizetype i = first; i < errors.size(); ++i)
            messages.append(errors[i].message);
        ruleFinished(rule, microseconds, messages);
    };
    m_rules.stopRequested = [this] { return m_current && stopNow(*m_current); };
}

IdAlerts AlertRun::alertsOf(const QString &id, const IdRunOptions &options, Procedure &proc)
{
    return run(id, nullptr, options, proc);
}

IdAlerts AlertRun::alertsOf(const QString &id, const IdRunOptions &options)
{
    Procedure proc(m_db.reporter(), QStringLiteral("ctlQAV"), QStringLiteral("RefreshItems"));
    return run(id, nullptr, options, proc);
}

IdAlerts AlertRun::alertsOf(const QString &id, const QList<AlertRule> &rules, const IdRunOptions &options)
{
    Procedure proc(m_db.reporter(), QStringLiteral("ctlQAV"), QStringLiteral("RefreshItems"));
    return run(id, &rules, options, proc);
}

QString AlertRun::fixedText(const QString &id)
{
    return m_db.Exec_SQL_SP_String(QStringLiteral("exec pqav_calculate_fixed_text ") + text::sqlLiteral(id)
                                   + QStringLiteral(", ") + text::sqlLiteral(m_db.currentLogin()));
}

IdAlerts AlertRun::run(const QString &id, const QList<AlertRule> *given, const IdRunOptions &options, Procedure &proc)
{
    IdAlerts result;
    if (m_reports)
        m_reports->pending.clear(); // what came before belongs to no rule of this run
    if (given) {
        result.rules = *given;
    } else {
        proc.step(100, [&] { result.rules = m_rules.ReadAlertRules(options.ruleGroup); });
        // The panel may be gone after a box: then nothing of it is touched.
        if (!proc.alive())
            return {};
        takeReports(result, 0);
    }
    Current current{result, options};
    Current *outer = std::exchange(m_current, &current);
    proc.step(110, [&] { m_rules.RunAlertRules(result.rules, id); });
    if (!proc.alive())
        return {};
    m_current = outer;
    if (result.stopped)
        return result;
    proc.step(120, [&] { m_rules.SortAlerts(); });
    if (!proc.alive())
        return {};
    takeReports(result, 0);

    const AlertList &list = m_rules.alerts();
    result.alerts.reserve(list.count);
    for (int i = 0; i < list.count; ++i)
        result.alerts.append(list.entries[size_t(i)]);
    result.listFull = list.count == AlertList::Capacity;
    if (options.withFixedText && !stopNow(current)) {
        result.fixedText = fixedText(id);
        takeReports(result, 0);
    }
    return result;
}

void AlertRun::takeReports(IdAlerts &result, qint32 rule)
{
    if (!m_reports)
        return;
    for (QString &message : m_reports->take())
        result.errors.append({rule, std::move(message)});
}

bool AlertRun::stopNow(const Current &current)
{
    if (!current.result.stopped && current.options.stopRequested && current.options.stopRequested())
        current.result.stopped = true;
    return current.result.stopped;
}

} // namespace qav
