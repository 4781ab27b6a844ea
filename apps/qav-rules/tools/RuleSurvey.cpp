#include "qav-rules/tools/RuleSurvey.h"

#include "qav-rules/tools/OutputWriters.h"
#include "qav-rules/tools/RuleRun.h"
#include "qav-rules/tools/RulesDatabase.h"

#include "data/RolledBackRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

// Whether a rule may write rows into the output table: anything but a plain
// query. A wrong "yes" costs one look at the output table.
bool mayWrite(const QString &criteria)
{
    static const QRegularExpression writing(
        QStringLiteral(R"(\b(insert|update|delete|merge|exec|execute|into|create|drop|alter|truncate)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = criteria.trimmed();
    const bool query = text.startsWith(QStringLiteral("select"), Qt::CaseInsensitive)
                       || text.startsWith(QStringLiteral("with"), Qt::CaseInsensitive);
    return !query || writing.match(text).hasMatch();
}

TimeFigures timeFigures(QList<qint64> samples, const TimeFigures &maximum)
{
    TimeFigures figures = maximum;
    if (samples.isEmpty())
        return figures;
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double share) {
        const qsizetype position = qsizetype(std::ceil(share * double(samples.size()))) - 1;
        return samples[std::clamp<qsizetype>(position, 0, samples.size() - 1)];
    };
    figures.medianMicroseconds = rank(0.5);
    figures.p95Microseconds = rank(0.95);
    return figures;
}

void noteMaximum(TimeFigures &figures, qint64 microseconds, const QString &id)
{
    if (figures.slowestId.isNull() || microseconds > figures.maxMicroseconds) {
        figures.maxMicroseconds = microseconds;
        figures.slowestId = id;
    }
}

// What a statement that ended a rolled-back transaction may have left behind.
QString keptAfterEnd(bool keptNothing, const QString &written)
{
    return keptNothing ? QStringLiteral("the database let no commit through and ran nothing after the end, so "
                                        "nothing was kept")
                       : written
                             + QStringLiteral(" may have been kept, and whatever ran after the end in the same "
                                              "text");
}

const QString EndingStatements = QStringLiteral("a commit, rollback, end or begin, itself or in a procedure");

void noteErrors(RuleFigures &figures, const QStringList &messages, const QString &id)
{
    if (messages.isEmpty())
        return;
    if (figures.errors == 0) {
        figures.firstError = messages.first();
        figures.firstErrorId = id;
    }
    figures.errors += int(messages.size());
    ++figures.recordsWithErrors;
}

} // namespace

std::optional<QStringList> idsFromQuery(qav::Connection &connection, const QString &query, QString *error, bool *ended)
{
    *ended = false;
    std::optional<qav::RolledBackRun> run;
    QList<qav::SqlResult> results;
    try {
        run.emplace(connection);
        results = connection.execute(query);
    } catch (const qav::Error &failure) {
        *error = failure.description();
    }
    if (run) {
        run->rollBack();
        if (!run->intact()) {
            *ended = true;
            *error = QStringLiteral("the query of IDs ended its transaction (%1): %2")
                         .arg(EndingStatements, keptAfterEnd(run->keptNothing(), QStringLiteral("what it wrote")));
            return std::nullopt;
        }
    }
    if (!error->isEmpty())
        return std::nullopt;
    for (const qav::SqlResult &result : results) {
        if (!result.isRowSet)
            continue;
        QStringList ids;
        ids.reserve(result.rows.size());
        for (const QList<qav::SqlValue> &row : result.rows) {
            if (!row.isEmpty() && !row.first().isNull())
                ids.append(row.first().toDisplayText().trimmed());
        }
        return ids;
    }
    *error = QStringLiteral("the query of IDs returned no rows of IDs");
    return std::nullopt;
}

std::optional<QStringList> idsFromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QStringList ids;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString id = QString::fromUtf8(line).trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QStringList sampleOf(const QStringList &ids, int count, quint32 seed)
{
    if (count >= ids.size())
        return ids;
    QList<qsizetype> positions(ids.size());
    std::iota(positions.begin(), positions.end(), 0);
    QRandomGenerator random(seed);
    // The first `count` places of a partial Fisher-Yates shuffle.
    for (qsizetype i = 0; i < count; ++i)
        std::swap(positions[i], positions[i + qsizetype(random.bounded(quint64(positions.size() - i)))]);
    positions.resize(count);
    std::sort(positions.begin(), positions.end());
    QStringList chosen;
    for (qsizetype position : positions)
        chosen.append(ids[position]);
    return chosen;
}

// What the survey counts while it runs.
struct RuleSurvey::Tally
{
    explicit Tally(qav::Connection &connection) : writers(connection) {}

    SurveyReport report;
    QHash<qint32, qsizetype> positions; // rule number: place in report.rules
    QList<bool> writes;                 // per rule: may write into the output table
    QList<QList<qint64>> ruleTimes;
    QList<qint64> recordTimes;
    OutputWriters writers;
    qav::RolledBackRun *run = nullptr; // the record's transaction
    QString id;                        // the record being surveyed
    qint64 callbackNanoseconds = 0;    // the survey's own time inside the engine's run

    RuleFigures &figuresOf(qint32 seqn)
    {
        const auto found = positions.constFind(seqn);
        return found == positions.cend() ? report.outputTable : report.rules[*found];
    }
};

RuleSurvey::RuleSurvey(qav::modSubroutines &db, CollectingPlatform &platform)
    : m_db(db),
      m_platform(platform),
      m_engine(db, &platform)
{
}

bool RuleSurvey::readRules(QString *error)
{
    m_platform.pending.clear();
    m_rules = m_engine.rules().ReadAlertRules();
    if (!m_platform.pending.isEmpty()) {
        *error = m_platform.pending.join(u' ');
        m_platform.pending.clear();
        return false;
    }
    m_names = ruleNames(m_db.connection());
    return true;
}

void RuleSurvey::connectEngine(Tally &tally)
{
    m_engine.rules().conversionFailed = [this](const qav::AlertRule *, const QString &column, const QString &value) {
        nameFailedValue(m_platform, column, value);
    };
    m_engine.rules().entryRejected = [&tally](const AlertOutput &entry, const QString &reason) {
        QElapsedTimer own;
        own.start();
        const qint32 seqn = entry.lSeqn == -1 ? tally.writers.takeWriter(entry) : entry.lSeqn;
        ++tally.figuresOf(seqn).rejected[reason];
        tally.callbackNanoseconds += own.nsecsElapsed();
    };
    m_engine.ruleFinished = [&tally](const qav::AlertRule &rule, qint64 microseconds, const QStringList &messages) {
        if (!tally.run->intact()) {
            // The first rule after which the transaction is gone ended it;
            // the rules after it were refused.
            if (tally.report.endingRule == 0)
                tally.report.endingRule = rule.Seqn;
            return;
        }
        QElapsedTimer own;
        own.start();
        const qsizetype position = tally.positions.value(rule.Seqn);
        RuleFigures &figures = tally.report.rules[position];
        noteErrors(figures, messages, tally.id);
        noteMaximum(figures.time, microseconds, tally.id);
        tally.ruleTimes[position].append(microseconds);
        if (tally.writes[position])
            tally.writers.ruleFinished(rule.Seqn);
        tally.callbackNanoseconds += own.nsecsElapsed();
    };
}

SurveyReport RuleSurvey::run(const QStringList &ids)
{
    Tally tally(m_db.connection());
    for (const qav::AlertRule &rule : m_rules) {
        if (rule.Seqn == 0)
            continue; // the spare entry past the last rule
        RuleFigures figures;
        figures.seqn = rule.Seqn;
        figures.name = m_names.value(rule.Seqn);
        figures.description = rule.Description;
        figures.type = rule.AlertType;
        figures.run = rule.AlertType == u"SQL" || rule.AlertType == u"SQLSilent";
        tally.positions.insert(rule.Seqn, tally.report.rules.size());
        tally.report.rules.append(figures);
        tally.writes.append(mayWrite(rule.Criteria));
    }
    tally.ruleTimes.resize(tally.report.rules.size());
    tally.report.outputTable.seqn = -1;
    tally.report.planned = int(ids.size());
    connectEngine(tally);

    QElapsedTimer wall;
    wall.start();
    for (const QString &id : ids) {
        if (!surveyRecord(id, tally))
            break;
        ++tally.report.surveyed;
        if (progress)
            progress(tally.report.surveyed, tally.report.planned);
        if (tally.report.surveyed < tally.report.planned && stopRequested && stopRequested()) {
            tally.report.stopReason = InterruptedReason;
            break;
        }
    }
    tally.report.wallMicroseconds = wall.nsecsElapsed() / 1000;
    SurveyReport report;
    finish(tally, report);
    return report;
}

// One record change inside a transaction that is rolled back. False when the
// survey must stop (the reason is in the report).
bool RuleSurvey::surveyRecord(const QString &id, Tally &tally)
{
    std::optional<qav::RolledBackRun> run;
    try {
        run.emplace(m_db.connection());
    } catch (const qav::Error &error) {
        tally.report.stopReason
            = QStringLiteral("the transaction for ID %1 could not be started: %2").arg(id, error.description());
        return false;
    }
    tally.run = &*run;
    const auto forget = qScopeGuard([&tally] { tally.run = nullptr; });
    tally.id = id;
    tally.writers.clear();
    tally.callbackNanoseconds = 0;
    QElapsedTimer timer;
    timer.start();
    const qav::IdAlerts alerts = m_engine.alertsOf(id, m_rules);
    const qint64 micros = timer.nsecsElapsed() / 1000;
    const qint64 engineMicros = micros - tally.callbackNanoseconds / 1000;
    if (run->intact())
        countAlerts(id, alerts, tally); // before the rollback: the writers are read from the output table
    run->rollBack();
    if (run->intact()) {
        noteMaximum(tally.report.recordTime, engineMicros, id);
        tally.report.engineMicroseconds += engineMicros;
        tally.recordTimes.append(engineMicros);
        return true;
    }
    noteEnd(id, run->keptNothing(), tally);
    return false;
}

// The record's figures are left out: its rules did not all run.
void RuleSurvey::noteEnd(const QString &id, bool keptNothing, Tally &tally)
{
    SurveyReport &report = tally.report;
    report.transactionEnded = true;
    report.endingId = id;
    report.changesKept = !keptNothing;
    const QString rule = report.endingRule == 0 ? QStringLiteral("the reading of the output table")
                                                : ruleLabel(report.endingRule, m_names.value(report.endingRule));
    report.stopReason = QStringLiteral("%1 ended the survey's transaction (%2) while the rules ran for ID %3: %4; "
                                       "the survey stops there. Rules must not end transactions.")
                            .arg(rule, EndingStatements, id,
                                 keptAfterEnd(keptNothing, QStringLiteral("what the rules wrote for that record up "
                                                                          "to and including this rule")));
}

void RuleSurvey::countAlerts(const QString &id, const qav::IdAlerts &run, Tally &tally)
{
    QStringList messages; // from reading the output table
    for (const qav::RuleError &error : run.errors) {
        if (error.rule == 0)
            messages.append(error.message);
    }
    noteErrors(tally.report.outputTable, messages, id);

    QHash<qint32, int> perRule;
    for (const AlertOutput &alert : run.alerts)
        ++perRule[alert.lSeqn == -1 ? tally.writers.takeWriter(alert) : alert.lSeqn];
    for (auto it = perRule.cbegin(); it != perRule.cend(); ++it) {
        RuleFigures &figures = tally.figuresOf(it.key());
        ++figures.recordsWithAlerts;
        figures.alerts += it.value();
    }
    const qsizetype count = run.alerts.size();
    const AlertBucket bucket = run.listFull ? AtLimit : count == 0 ? NoAlerts : count <= 5 ? OnePage : SeveralPages;
    ++tally.report.alertsPerRecord[bucket];
}

void RuleSurvey::finish(Tally &tally, SurveyReport &report)
{
    for (qsizetype i = 0; i < tally.report.rules.size(); ++i) {
        RuleFigures &figures = tally.report.rules[i];
        figures.time = timeFigures(tally.ruleTimes[i], figures.time);
    }
    tally.report.recordTime = timeFigures(tally.recordTimes, tally.report.recordTime);
    tally.report.partial = tally.report.surveyed < tally.report.planned || tally.report.changesKept;
    report = std::move(tally.report);
}

} // namespace qavrules
