/*
 * Runs the rules once for one ID and gathers the time, errors, unread columns and rejected rows of
 * each rule beside the alerts themselves. The engine reports through callbacks that are set before
 * the run starts, and what they collect belongs to the rule at work until that rule finishes. The
 * small functions turn names, numbers and values into the one-line texts of the reports.
 */
#include "qav-rules/tools/RuleRun.h"

#include "qav-rules/tools/OutputWriters.h"
#include "qav-rules/tools/RulesDatabase.h"

namespace qavrules {

QString cell(QString text)
{
    text.replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\t', QStringLiteral("\\t"));
    return text;
}

QString ruleLabel(qint32 seqn, const QString &name)
{
    // The number goes in first and the name last, so a "%1" inside a name is not taken for a place
    // to fill.
    return name.isEmpty() ? QStringLiteral("rule %1").arg(seqn)
                          : QStringLiteral("rule %1 \"%2\"").arg(seqn).arg(cell(name));
}

QString duration(qint64 microseconds)
{
    // The limits are tested before rounding: 9999 µs is 9.999 ms, still below 10, and shows as
    // "10.00 ms".
    if (microseconds < 1000)
        return QStringLiteral("%1 µs").arg(microseconds);
    const double ms = double(microseconds) / 1000.0;
    if (ms < 10)
        return QStringLiteral("%1 ms").arg(ms, 0, 'f', 2);
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
    return QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 2);
}

QString rejectedRow(const AlertOutput &entry, const QString &reason)
{
    // The description is cut before cell() escapes it, so the cut cannot split an escape.
    return QStringLiteral("%1 (KEYWORD \"%2\", DESCRIPTION \"%3\", RANK %4)")
        .arg(reason, cell(entry.sKeyword), cell(entry.sDescription.left(60)))
        .arg(entry.iRank);
}

void nameFailedValue(CollectingPlatform &platform, const QString &column, const QString &value)
{
    if (!platform.pending.isEmpty())
        platform.pending.last() += QStringLiteral(" (column %1, value \"%2\")").arg(column, cell(value));
}

bool RunResult::anyErrors() const
{
    // Rejected rows and unread columns do not count as errors here.
    if (!otherErrors.isEmpty())
        return true;
    for (const RuleReport &report : reports) {
        if (!report.errors.isEmpty())
            return true;
    }
    return false;
}

const RuleReport *RunResult::reportOf(qint32 seqn) const
{
    for (const RuleReport &report : reports) {
        if (report.seqn == seqn)
            return &report;
    }
    return nullptr;
}

RunResult runRules(qav::modSubroutines &db, CollectingPlatform &platform, const QString &id)
{
    RunResult result;
    OutputWriters writers(db.connection());
    qav::AlertRun run(db, &platform);
    qav::AlertRules &rules = run.rules();
    rules.conversionFailed = [&](const qav::AlertRule *, const QString &column, const QString &value) {
        nameFailedValue(platform, column, value);
    };
    // Both lists hold what the current rule has given so far; ruleFinished copies them into its
    // report and empties them, or the next rule would inherit them.
    QStringList unread, rejected;
    rules.ruleReturned = [&](const qav::AlertRule &, const qav::RecordSet &rs) {
        for (int c = 0; c < rs.columnCount(); ++c) {
            if (!qav::AlertRules::readsColumn(rs.columnName(c)))
                unread.append(rs.columnName(c));
        }
    };
    rules.entryRejected
        = [&](const AlertOutput &entry, const QString &reason) { rejected.append(rejectedRow(entry, reason)); };
    run.ruleFinished = [&](const qav::AlertRule &rule, qint64 microseconds, const QStringList &errors) {
        result.reports.append({rule.Seqn, microseconds, errors, unread, rejected});
        unread.clear();
        rejected.clear();
        writers.ruleFinished(rule.Seqn);
    };
    const qav::IdAlerts alerts = run.alertsOf(id);
    // The panel's table of rules ends in a spare empty entry, which is no rule.
    for (const qav::AlertRule &rule : alerts.rules) {
        if (rule.Seqn != 0)
            result.rules.append(rule);
    }
    for (const qav::RuleError &error : alerts.errors) {
        if (error.rule == 0)
            result.otherErrors.append(error.message);
    }
    result.outputRejected = rejected; // the output table is read after the last rule
    result.alerts = alerts.alerts;
    result.listFull = alerts.listFull;
    // One entry per alert, 0 where lSeqn already names a rule, so that writers and alerts share
    // their positions.
    for (const AlertOutput &alert : result.alerts)
        result.writers.append(alert.lSeqn == -1 ? writers.takeWriter(alert) : 0);
    result.names = ruleNames(db.connection());
    return result;
}

} // namespace qavrules
