/*
 * Runs a rule set for one record inside a transaction that is rolled back, and collects what each
 * rule did. The engine reports through hooks while it works; they write into the RecordOutcome of
 * the run under way, which they reach through three pointers that hold only during run(). The
 * alerts that come out are then credited to the rules that gave them, and the transaction is
 * ended.
 */
#include "qav-rules/tools/RecordRun.h"

#include "qav-rules/tools/RuleRun.h"

#include "data/RolledBackRun.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>

#include <optional>

namespace qavrules {

namespace {

// Whether a rule may write rows into the output table: anything but a plain
// query. A wrong "yes" costs one look at the output table.
bool mayWrite(const QString &criteria)
{
    // The words match whole and in any place: "select a into b" counts as writing, a column named
    // "updated" does not. A text that starts with neither select nor with counts as writing
    // whatever follows.
    static const QRegularExpression writing(
        QStringLiteral(R"(\b(insert|update|delete|merge|exec|execute|into|create|drop|alter|truncate)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = criteria.trimmed();
    const bool query = text.startsWith(QStringLiteral("select"), Qt::CaseInsensitive)
                       || text.startsWith(QStringLiteral("with"), Qt::CaseInsensitive);
    return !query || writing.match(text).hasMatch();
}

} // namespace

RuleSet RuleSet::of(const QList<qav::AlertRule> &rules)
{
    RuleSet set;
    set.rules = rules;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        set.positions.insert(rules[i].Seqn, i);
        // The spare entry has a position too, under number 0, but is never marked as writing.
        set.writes.append(rules[i].Seqn != 0 && mayWrite(rules[i].Criteria));
    }
    return set;
}

RecordRunner::RecordRunner(qav::modSubroutines &db, CollectingPlatform &platform)
    : m_db(db),
      m_platform(platform),
      m_engine(db, &platform),
      m_writers(db.connection())
{
    connectEngine();
}

// The hooks capture this and use the run's pointers unchecked, so the runner must stay at its
// address and the engine may only be driven from run().
void RecordRunner::connectEngine()
{
    m_engine.rules().conversionFailed = [this](const qav::AlertRule *, const QString &column, const QString &value) {
        nameFailedValue(m_platform, column, value);
    };
    m_engine.rules().entryRejected = [this](const AlertOutput &entry, const QString &reason) {
        QElapsedTimer own;
        own.start();
        const qint32 seqn = entry.lSeqn == -1 ? m_writers.takeWriter(entry) : entry.lSeqn;
        const auto found = m_rules->positions.constFind(seqn);
        RuleOutcome &rule = found == m_rules->positions.cend() ? m_outcome->outputTable : m_outcome->rules[*found];
        ++rule.rejected[reason];
        m_callbackNanoseconds += own.nsecsElapsed();
    };
    m_engine.ruleFinished = [this](const qav::AlertRule &rule, qint64 microseconds, const QStringList &messages) {
        if (!m_run->intact()) {
            // The first rule after which the transaction is gone ended it;
            // the rules after it were refused.
            if (m_outcome->endingRule == 0)
                m_outcome->endingRule = rule.Seqn;
            return;
        }
        QElapsedTimer own;
        own.start();
        // The engine is given the rules of this very set, so the number is found; for a strange
        // one value() would give 0, the place of the first rule.
        const qsizetype position = m_rules->positions.value(rule.Seqn);
        RuleOutcome &figures = m_outcome->rules[position];
        figures.ran = true;
        figures.microseconds = microseconds;
        figures.errors = messages;
        if (m_rules->writes[position])
            m_writers.ruleFinished(rule.Seqn);
        m_callbackNanoseconds += own.nsecsElapsed();
    };
}

RecordOutcome RecordRunner::run(const QString &id, const RuleSet &rules)
{
    RecordOutcome outcome;
    outcome.id = id;
    outcome.rules.resize(rules.rules.size());
    // Optional, so that a failed start can be caught here while the transaction outlives the try
    // block.
    std::optional<qav::RolledBackRun> run;
    try {
        run.emplace(m_db.connection());
    } catch (const qav::Error &error) {
        outcome.end = RecordOutcome::NotStarted;
        outcome.failure
            = QStringLiteral("the transaction for ID %1 could not be started: %2").arg(id, error.description());
        return outcome;
    }
    m_rules = &rules;
    m_outcome = &outcome;
    m_run = &*run;
    // Declared after the transaction, so it clears the pointers before that is destroyed, also
    // when the engine throws.
    const auto forget = qScopeGuard([this] {
        m_rules = nullptr;
        m_outcome = nullptr;
        m_run = nullptr;
    });
    m_writers.clear();
    m_callbackNanoseconds = 0;
    QElapsedTimer timer;
    timer.start();
    const qav::IdAlerts alerts = m_engine.alertsOf(id, rules.rules);
    const qint64 micros = timer.nsecsElapsed() / 1000;
    // The hooks' time is summed in nanoseconds and divided once: three calls of 400 ns take off 1
    // microsecond, where dividing each would take off none.
    outcome.engineMicroseconds = micros - m_callbackNanoseconds / 1000;
    if (run->intact()) {
        // Before the rollback: the writers are read from the output table.
        for (const qav::RuleError &error : alerts.errors) {
            if (error.rule == 0)
                outcome.outputTable.errors.append(error.message);
        }
        outcome.alerts = alerts.alerts;
        outcome.listFull = alerts.listFull;
        outcome.writers.reserve(outcome.alerts.size());
        for (const AlertOutput &alert : outcome.alerts) {
            const qint32 writer = alert.lSeqn == -1 ? m_writers.takeWriter(alert) : alert.lSeqn;
            outcome.writers.append(writer);
            const auto found = rules.positions.constFind(writer);
            // Number 0 is among the positions as the spare entry, so an unknown writer needs its
            // own test to land in outputTable.
            ++(found == rules.positions.cend() || writer == 0 ? outcome.outputTable : outcome.rules[*found]).alerts;
        }
    }
    run->rollBack();
    if (!run->intact()) {
        outcome.end = RecordOutcome::Ended;
        outcome.keptNothing = run->keptNothing();
    }
    return outcome;
}

} // namespace qavrules
