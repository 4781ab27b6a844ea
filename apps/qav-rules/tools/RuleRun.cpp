#include "RuleRun.h"

#include "OutputWriters.h"

namespace qavrules {

QString cell(QString text)
{
    text.replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\t', QStringLiteral("\\t"));
    return text;
}

QString rejectedRow(const AlertOutput &entry, const QString &reason)
{
    return QStringLiteral("%1 (KEYWORD \"%2\", DESCRIPTION \"%3\", RANK %4)")
        .arg(reason, cell(entry.sKeyword), cell(entry.sDescription.left(60)))
        .arg(entry.iRank);
}

bool RunResult::anyErrors() const
{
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
    qav::AlertRules rules(db);
    rules.conversionFailed = [&](const qav::AlertRule *, const QString &column, const QString &value) {
        if (!platform.pending.isEmpty())
            platform.pending.last() += QStringLiteral(" (column %1, value \"%2\")").arg(column, cell(value));
    };
    QStringList unread, rejected;
    rules.ruleReturned = [&](const qav::AlertRule &, const qav::RecordSet &rs) {
        for (int c = 0; c < rs.columnCount(); ++c) {
            if (!qav::AlertRules::readsColumn(rs.columnName(c)))
                unread.append(rs.columnName(c));
        }
    };
    rules.entryRejected
        = [&](const AlertOutput &entry, const QString &reason) { rejected.append(rejectedRow(entry, reason)); };
    rules.ruleFinished = [&](const qav::AlertRule &rule, qint64 microseconds) {
        result.reports.append({rule.Seqn, microseconds, platform.pending, unread, rejected});
        platform.pending.clear();
        unread.clear();
        rejected.clear();
        writers.ruleFinished(rule.Seqn);
    };
    const QList<qav::AlertRule> read = rules.ReadAlertRules();
    rules.RunAlertRules(read, id);
    // The panel's table of rules ends in a spare empty entry, which is no rule.
    for (const qav::AlertRule &rule : read) {
        if (rule.Seqn != 0)
            result.rules.append(rule);
    }
    rules.SortAlerts();
    result.otherErrors = platform.pending;
    result.outputRejected = rejected; // the output table is read after the last rule
    platform.pending.clear();

    result.alerts = rules.alerts();
    for (int i = 0; i < result.alerts.count; ++i) {
        const AlertOutput &alert = result.alerts.entries[size_t(i)];
        result.writers.append(alert.lSeqn == -1 ? writers.takeWriter(alert) : 0);
    }
    return result;
}

} // namespace qavrules
