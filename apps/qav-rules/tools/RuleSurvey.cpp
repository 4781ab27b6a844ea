/*
 * Runs the rules over many records and condenses the outcomes into a report of counts and times.
 * The IDs come from a query, a file or a sample of either; the rules are read once, and each
 * record's outcome then goes to a SurveyTally. The tally keeps the raw times beside the report
 * until finish() turns them into a median and a 95th percentile, so finish() comes last and only
 * once. An outcome whose transaction ended or never began stops the run, and the report keeps what
 * was counted up to there.
 */
#include "qav-rules/tools/RuleSurvey.h"

#include "qav-rules/tools/RecordJobs.h"
#include "qav-rules/tools/RuleRun.h"
#include "qav-rules/tools/RulesDatabase.h"

#include "data/RolledBackRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

// Takes the maximum and its ID from `maximum`, as noteMaximum has already gathered them, and adds
// the two percentiles; without samples it comes back unchanged.
TimeFigures timeFigures(QList<qint64> samples, const TimeFigures &maximum)
{
    TimeFigures figures = maximum;
    if (samples.isEmpty())
        return figures;
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double share) {
        // Nearest rank, so the figure is a time that was really measured: with 10 samples the
        // median is position ceil(5) - 1 = 4, the fifth, and the 95th percentile is ceil(9.5) - 1
        // = 9, the last.
        const qsizetype position = qsizetype(std::ceil(share * double(samples.size()))) - 1;
        return samples[std::clamp<qsizetype>(position, 0, samples.size() - 1)];
    };
    figures.medianMicroseconds = rank(0.5);
    figures.p95Microseconds = rank(0.95);
    return figures;
}

void noteMaximum(TimeFigures &figures, qint64 microseconds, const QString &id)
{
    // A null ID means that nothing was noted yet, so a first time of 0 still counts; on a tie the
    // earlier record stays.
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
    // Tested before the count grows, so the first message and its ID stay. Three messages from one
    // record add 3 to errors but 1 to recordsWithErrors.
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
    // Stays empty when the transaction cannot be begun, and then there is nothing to roll back.
    std::optional<qav::RolledBackRun> run;
    QList<qav::SqlResult> results;
    try {
        run.emplace(connection);
        results = connection.execute(query);
    } catch (const qav::Error &failure) {
        *error = failure.description();
    }
    if (run) {
        // Rolls back after a failed query too, and before intact() is asked; an ended transaction
        // then replaces the query's own error, as it is the graver news.
        run->rollBack();
        if (!run->intact()) {
            *ended = true;
            *error = QStringLiteral("the query of IDs ended its transaction (%1): %2")
                         .arg(EndingStatements, keptAfterEnd(run->keptNothing(), QStringLiteral("what it wrote")));
            return std::nullopt;
        }
    }
    // The text doubles as the mark of failure, so `error` must come in empty.
    if (!error->isEmpty())
        return std::nullopt;
    // The first row set decides, even one with no rows, which gives an empty list and not an
    // error; results without rows, such as those of an update, are passed over.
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
    // Text mode and the trimming below take off line ends of either kind. An empty file gives an
    // empty list, not a failure.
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
    // Positions are shuffled instead of IDs, so that sorting them brings back the first order.
    // With 5 IDs and a count of 2, place 0 swaps with one of 0 to 4 and place 1 with one of 1 to
    // 4; the same list and seed give the same sample.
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

SurveyTally::SurveyTally(const RuleSet &rules, const QHash<qint32, QString> &names, const QString &run)
    : m_names(names),
      m_run(run)
{
    for (const qav::AlertRule &rule : rules.rules) {
        RuleFigures figures;
        figures.seqn = rule.Seqn;
        figures.name = names.value(rule.Seqn);
        figures.description = rule.Description;
        figures.type = rule.AlertType;
        // Rules of other types stay in the report, marked as not run.
        figures.run = rule.AlertType == u"SQL" || rule.AlertType == u"SQLSilent";
        m_report.rules.append(figures); // the spare entry too, left out at the end
    }
    // One list of times per entry of the report's rules, matched by position, so neither may be
    // reordered or shortened before finish().
    m_ruleTimes.resize(m_report.rules.size());
    m_report.outputTable.seqn = -1;
}

namespace {

// Serves the rules and the output table alike; rejected rows add up under their key over all
// records.
void countRule(RuleFigures &figures, const RuleOutcome &outcome, const QString &id)
{
    noteErrors(figures, outcome.errors, id);
    for (auto it = outcome.rejected.cbegin(); it != outcome.rejected.cend(); ++it)
        figures.rejected[it.key()] += it.value();
    if (outcome.alerts > 0) {
        ++figures.recordsWithAlerts;
        figures.alerts += outcome.alerts;
    }
}

} // namespace

bool SurveyTally::add(const RecordOutcome &record)
{
    // Both ways to stop are tested before anything is counted, so a record is counted whole or not
    // at all.
    if (record.end == RecordOutcome::NotStarted) {
        m_report.stopReason = record.failure;
        return false;
    }
    if (record.end == RecordOutcome::Ended) {
        noteEnd(record);
        return false;
    }
    // Outcomes are matched to figures by position, so the record must have been run with the same
    // rule set that the tally was made from.
    for (qsizetype i = 0; i < record.rules.size(); ++i) {
        const RuleOutcome &outcome = record.rules[i];
        RuleFigures &figures = m_report.rules[i];
        countRule(figures, outcome, record.id);
        // A rule that did not run gives no time, which would otherwise pull its median down.
        if (outcome.ran) {
            noteMaximum(figures.time, outcome.microseconds, record.id);
            m_ruleTimes[i].append(outcome.microseconds);
        }
    }
    countRule(m_report.outputTable, record.outputTable, record.id);
    const qsizetype count = record.alerts.size();
    // A full list wins over the count; otherwise 5 alerts still make one page and 6 make several.
    const AlertBucket bucket = record.listFull ? AtLimit : count == 0 ? NoAlerts : count <= 5 ? OnePage : SeveralPages;
    ++m_report.alertsPerRecord[bucket];
    noteMaximum(m_report.recordTime, record.engineMicroseconds, record.id);
    m_report.engineMicroseconds += record.engineMicroseconds;
    m_recordTimes.append(record.engineMicroseconds);
    ++m_report.surveyed;
    return true;
}

// The record's figures are left out: its rules did not all run.
void SurveyTally::noteEnd(const RecordOutcome &record)
{
    SurveyReport &report = m_report;
    report.transactionEnded = true;
    report.endingRule = record.endingRule;
    report.endingId = record.id;
    report.changesKept = !record.keptNothing;
    // An ending rule of 0 stands for the output table, which is read outside any rule.
    const QString rule = report.endingRule == 0 ? QStringLiteral("the reading of the output table")
                                                : ruleLabel(report.endingRule, m_names.value(report.endingRule));
    report.stopReason = QStringLiteral("%1 ended the %5's transaction (%2) while the rules ran for ID %3: %4; "
                                       "the %5 stops there. Rules must not end transactions.")
                            .arg(rule, EndingStatements, record.id,
                                 keptAfterEnd(record.keptNothing, QStringLiteral("what the rules wrote for that "
                                                                                 "record up to and including this "
                                                                                 "rule")),
                                 m_run);
}

SurveyReport SurveyTally::finish()
{
    // The times are matched by position, so this must come before the spare entry is removed.
    for (qsizetype i = 0; i < m_report.rules.size(); ++i) {
        RuleFigures &figures = m_report.rules[i];
        figures.time = timeFigures(m_ruleTimes[i], figures.time);
    }
    m_report.recordTime = timeFigures(m_recordTimes, m_report.recordTime);
    m_report.partial = m_report.surveyed < m_report.planned || m_report.changesKept;
    // The spare entry past the last rule is no rule.
    m_report.rules.removeIf([](const RuleFigures &rule) { return rule.seqn == 0; });
    // Moves the report out of the member, so references from report() must not be used for its
    // figures afterwards.
    return std::move(m_report);
}

RuleSurvey::RuleSurvey(qav::modSubroutines &db, CollectingPlatform &platform) : m_db(db), m_platform(platform)
{
}

bool RuleSurvey::readRules(QString *error)
{
    // The engine's messages land in the platform and not in a return value: old ones are cleared
    // first, so that whatever is pending after the read belongs to it.
    m_platform.pending.clear();
    qav::AlertRules engine(m_db);
    m_rules = RuleSet::of(engine.ReadAlertRules());
    // m_rules is already replaced here while m_names is not, so after false the survey must not be
    // run.
    if (!m_platform.pending.isEmpty()) {
        *error = m_platform.pending.join(u' ');
        m_platform.pending.clear();
        return false;
    }
    m_names = ruleNames(m_db.connection());
    return true;
}

bool RuleSurvey::setJobs(int jobs, const qav::ConnectionTarget &target, QString *error)
{
    return m_jobs.open(jobs, target, error);
}

SurveyReport RuleSurvey::run(const QStringList &ids)
{
    SurveyTally tally(m_rules, m_names);
    SurveyReport &report = tally.report();
    report.planned = int(ids.size());
    report.jobs = m_jobs.count();
    const std::vector<std::unique_ptr<RecordRunner>> jobs = m_jobs.runners(m_db, m_platform);
    QElapsedTimer wall;
    wall.start();
    runRecords<RecordOutcome>(
        int(jobs.size()), ids.size(),
        [&](int job, qsizetype record) { return jobs[size_t(job)]->run(ids[record], m_rules); },
        [&](RecordOutcome &record) {
            // False ends the run, and progress is not told of a record that was not counted.
            if (!tally.add(record))
                return false;
            if (progress)
                progress(report.surveyed, report.planned);
            // Asked only while records remain, so a stop that comes during the last one does not
            // mark a complete survey as interrupted.
            if (report.surveyed < report.planned && stopRequested && stopRequested()) {
                report.stopReason = InterruptedReason;
                return false;
            }
            return true;
        });
    // Must be set before finish(), which moves away the report that this reference points to.
    report.wallMicroseconds = wall.nsecsElapsed() / 1000;
    return tally.finish();
}

} // namespace qavrules
