/*
 * Finds out what an import would do to the alerts of given records. prepare() must come first: it
 * reads the current rules, plans the import and builds the rule sets before and after it. run()
 * then puts the records through both sets, pairs the alerts rule by rule, and counts each set's
 * own figures in one tally apiece and the differences in a third. The comparing is done per record
 * by the jobs' runners, the counting in one callback, which also decides whether to go on.
 */
#include "qav-rules/tools/RuleImpact.h"

#include "qav-rules/tools/RuleSurvey.h"
#include "qav-rules/tools/RulesDatabase.h"

#include "platform/ActionKind.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

// The fields of an alert that staff meet, under their names in the JSON of
// an alert (docs/json.md); the log text and the iMIS user are shown nowhere.
QStringList differingFields(const AlertOutput &a, const AlertOutput &b)
{
    QStringList fields;
    const auto note = [&fields](bool differs, const QString &name) {
        if (differs)
            fields.append(name);
    };
    note(a.sEventType != b.sEventType, u"eventType"_s);
    note(a.sKeyValue != b.sKeyValue, u"keyValue"_s);
    note(a.iRank != b.iRank, u"rank"_s);
    note(a.iIcon != b.iIcon, u"icon"_s);
    note(a.sKeyword != b.sKeyword, u"keyword"_s);
    note(a.sDescription != b.sDescription, u"details"_s);
    note(a.sTooltipText != b.sTooltipText, u"tooltip"_s);
    note(a.sTitleText != b.sTitleText, u"titleText"_s);
    note(a.sClipboardText != b.sClipboardText, u"clipboardText"_s);
    note(a.sClipboardDescription != b.sClipboardDescription, u"clipboardDescription"_s);
    note(a.sActionText != b.sActionText, u"actionText"_s);
    note(a.sActionDescription != b.sActionDescription, u"actionDescription"_s);
    note(a.sActionType != b.sActionType, u"actionType"_s);
    note(a.bPlaySound != b.bPlaySound, u"playSound"_s);
    note(a.bAutoPopup != b.bAutoPopup, u"autoPopup"_s);
    note(a.bAutoClipboard != b.bAutoClipboard, u"autoClipboard"_s);
    note(a.bAutoAction != b.bAutoAction, u"autoAction"_s);
    return fields;
}

// The action that an alert performs by itself: its kind and what it runs.
struct AutoAction
{
    Automation kind = ProgramAction;
    QString type;
    QString text;
    bool operator==(const AutoAction &other) const = default;
};

std::optional<AutoAction> autoAction(const AlertOutput &a)
{
    if (!a.bAutoAction || a.sActionText.trimmed().isEmpty())
        return std::nullopt; // the item performs no action then
    switch (qav::action::kindOf(a.sActionType)) {
    case qav::action::Kind::Sql: return AutoAction{SqlAction, a.sActionType, a.sActionText};
    case qav::action::Kind::TaskCentre: return AutoAction{TaskCentreAction, a.sActionType, a.sActionText};
    case qav::action::Kind::Launch: break;
    }
    return AutoAction{ProgramAction, a.sActionType, a.sActionText};
}

// What starts and stops between an alert before (null: none) and after
// (null: none).
void compareAutomation(const AlertOutput *before, const AlertOutput *after, RecordDiff &diff)
{
    // The field is passed as a pointer to member, so one lambda serves the three flags; a missing
    // alert reads as false.
    const auto flag = [&](Automation kind, bool AlertOutput::*field) {
        const bool was = before && before->*field, is = after && after->*field;
        diff.started[kind] += is && !was ? 1 : 0;
        diff.stopped[kind] += was && !is ? 1 : 0;
    };
    flag(Popup, &AlertOutput::bAutoPopup);
    flag(Copy, &AlertOutput::bAutoClipboard);
    flag(Sound, &AlertOutput::bPlaySound);
    const std::optional<AutoAction> was = before ? autoAction(*before) : std::nullopt;
    const std::optional<AutoAction> is = after ? autoAction(*after) : std::nullopt;
    // Kind, type and text all count. An SQL action "exec a" that becomes "exec b" therefore adds 1
    // to both started and stopped of SqlAction, while no action on either side adds nothing.
    if (was != is) {
        if (is)
            ++diff.started[is->kind];
        if (was)
            ++diff.stopped[was->kind];
    }
}

// The reports of a run that staff see as boxes, by rule, counted.
QMap<QString, int> reportsOf(const RuleSet &set, const RecordOutcome &run)
{
    // The key is the rule number and the message, parted by the control character 0x1f so that the
    // two cannot run together. Errors met after the last rule go under -1, the notice of a full
    // list under 0; the value counts repeats.
    QMap<QString, int> reports;
    for (qsizetype i = 0; i < run.rules.size(); ++i) {
        for (const QString &error : run.rules[i].errors)
            ++reports[QString::number(set.rules[i].Seqn) + QChar(0x1f) + error];
    }
    for (const QString &error : run.outputTable.errors)
        ++reports[u"-1"_s + QChar(0x1f) + error];
    if (run.listFull)
        ++reports[u"0"_s + QChar(0x1f) + qav::AlertRules::limitNotice()];
    return reports;
}

void compareReports(const QMap<QString, int> &before, const QMap<QString, int> &after, RecordDiff &diff)
{
    // Only the surplus counts: a message given 3 times before and once after makes 2 fixed and
    // none new.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        diff.newErrors += std::max(0, it.value() - before.value(it.key()));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        diff.fixedErrors += std::max(0, it.value() - after.value(it.key()));
}

bool firstPageDiffers(const RecordOutcome &before, const RecordOutcome &after)
{
    constexpr qsizetype Page = 5;
    // Lists of 7 and 5 alerts both fill the page, so their first five decide; 3 against 4 differ
    // without a look at the fields. The same alert given by another rule is a difference too.
    const qsizetype shown = std::min(before.alerts.size(), Page);
    if (shown != std::min(after.alerts.size(), Page))
        return true;
    for (qsizetype i = 0; i < shown; ++i) {
        if (before.writers[i] != after.writers[i] || !differingFields(before.alerts[i], after.alerts[i]).isEmpty())
            return true;
    }
    return false;
}

// The positions of a record's alerts by the rule that gave them.
QMap<qint32, QList<qsizetype>> byRule(const RecordOutcome &run)
{
    QMap<qint32, QList<qsizetype>> rules;
    for (qsizetype i = 0; i < run.alerts.size(); ++i)
        rules[run.writers.value(i)].append(i);
    return rules;
}

// The lists are taken by value, as matched positions are struck from them. What is left is paired
// in display order as changed, and the surplus of the longer side is gained or lost. With 3
// before, 2 after and one alike pair, 2 and 1 are left: 1 changed, 1 lost, 0 gained.
void compareRule(qint32 rule, QList<qsizetype> before, QList<qsizetype> after, const RecordOutcome &was,
                 const RecordOutcome &is, RecordDiff &diff)
{
    RecordDiff::PerRule &perRule = diff.rules[rule];
    // Alike alerts pair first.
    for (qsizetype b = 0; b < before.size();) {
        const auto twin = std::find_if(after.begin(), after.end(), [&](qsizetype a) {
            return differingFields(was.alerts[before[b]], is.alerts[a]).isEmpty();
        });
        if (twin == after.end()) {
            ++b;
            continue;
        }
        // Each later alert serves as a twin once, so two equal alerts against one leave one over.
        // b stays as it is, because the next position has moved into its place.
        after.erase(twin);
        before.removeAt(b);
    }
    const qsizetype pairs = std::min(before.size(), after.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        const AlertOutput &old = was.alerts[before[i]], &now = is.alerts[after[i]];
        for (const QString &field : differingFields(old, now)) {
            if (!perRule.fields.contains(field))
                perRule.fields.append(field);
        }
        // Alike pairs miss this step without loss: the flags and action fields it reads are among
        // those that differingFields compares.
        compareAutomation(&old, &now, diff);
    }
    for (qsizetype i = pairs; i < after.size(); ++i)
        compareAutomation(nullptr, &is.alerts[after[i]], diff);
    for (qsizetype i = pairs; i < before.size(); ++i)
        compareAutomation(&was.alerts[before[i]], nullptr, diff);
    perRule.changed = int(pairs);
    perRule.gained = int(after.size() - pairs);
    perRule.lost = int(before.size() - pairs);
    diff.changed += perRule.changed;
    diff.gained += perRule.gained;
    diff.lost += perRule.lost;
    // A rule without differences leaves no entry behind. perRule refers into this map, so the
    // removal has to come last.
    if (perRule.changed + perRule.gained + perRule.lost == 0)
        diff.rules.remove(rule);
}

} // namespace

// Compares the alerts only. The error counts are added by RuleImpact::compare, which has the rule
// sets that give each report its rule number.
RecordDiff compareRecords(const RecordOutcome &before, const RecordOutcome &after)
{
    RecordDiff diff;
    const QMap<qint32, QList<qsizetype>> was = byRule(before), is = byRule(after);
    // Rules found on one side only are needed as well: their alerts are all gained or all lost. A
    // rule of both sides is listed twice until unique drops one, which works only on the sorted
    // list.
    QList<qint32> rules = was.keys() + is.keys();
    std::sort(rules.begin(), rules.end());
    rules.erase(std::unique(rules.begin(), rules.end()), rules.end());
    for (qint32 rule : rules)
        compareRule(rule, was.value(rule), is.value(rule), before, after, diff);
    diff.firstPageChanged = firstPageDiffers(before, after);
    return diff;
}

// diff is filled only when both runs finished; otherwise the end of the run that failed tells what
// happened.
struct RuleImpact::Outcome
{
    RecordOutcome before, after;
    RecordDiff diff;
};

RuleImpact::RuleImpact(qav::modSubroutines &db, CollectingPlatform &platform) : m_db(db), m_platform(platform)
{
}

bool RuleImpact::prepare(const RuleTable &change, const ImportOptions &options, QString *error)
{
    // A failed reading of the rules shows only in the platform's pending messages, so these are
    // emptied first and whatever is there afterwards belongs to this reading.
    m_platform.pending.clear();
    qav::AlertRules engine(m_db);
    const QList<qav::AlertRule> current = engine.ReadAlertRules();
    if (!m_platform.pending.isEmpty()) {
        *error = m_platform.pending.join(u' ');
        m_platform.pending.clear();
        return false;
    }
    try {
        const RuleTable table = readRuleTable(m_db.connection(), std::nullopt);
        m_plan = planImport(table, change, options);
        // The result is true although there is nothing to run: the plan carries the problems, and
        // the rule sets are not built from this change.
        if (!m_plan.problems.isEmpty())
            return true;
        m_candidate = candidateRules(m_db.connection(), current, table, m_plan);
    } catch (const qav::Error &failure) {
        *error = failure.description();
        return false;
    }
    m_before = RuleSet::of(current);
    m_after = RuleSet::of(m_candidate.rules);
    m_beforeNames = ruleNames(m_db.connection());
    return true;
}

bool RuleImpact::setJobs(int jobs, const qav::ConnectionTarget &target, QString *error)
{
    return m_jobs.open(jobs, target, error);
}

// The set after the change runs only when the one before it finished. Each run rolls its
// transaction back, so rows written by the first set are not there for the second.
RuleImpact::Outcome RuleImpact::compare(RecordRunner &runner, const QString &id) const
{
    Outcome outcome;
    outcome.before = runner.run(id, m_before);
    if (outcome.before.end != RecordOutcome::Finished)
        return outcome;
    outcome.after = runner.run(id, m_after);
    if (outcome.after.end != RecordOutcome::Finished)
        return outcome;
    outcome.diff = compareRecords(outcome.before, outcome.after);
    compareReports(reportsOf(m_before, outcome.before), reportsOf(m_after, outcome.after), outcome.diff);
    return outcome;
}

namespace {

// Counts the records' differences, in the records' order.
class ImpactTally
{
public:
    ImpactTally(ImpactReport &report) : m_report(report) {}

    void add(const QString &id, const RecordDiff &diff)
    {
        ImpactFigures &f = m_report.figures;
        const int examples = m_report.maxExamples;
        const int alerts = diff.gained + diff.lost + diff.changed;
        if (alerts > 0)
            f.alertsChanged.note(id, alerts, examples);
        if (diff.firstPageChanged)
            f.firstPageChanged.note(id, 1, examples);
        f.gained.note(id, diff.gained, examples);
        f.lost.note(id, diff.lost, examples);
        f.changed.note(id, diff.changed, examples);
        f.newErrors.note(id, diff.newErrors, examples);
        f.fixedErrors.note(id, diff.fixedErrors, examples);
        // These sum over the kinds of automation: one popup and one sound that begin for a record
        // make 2. actionsStarted below takes only the three kinds of action.
        int started = 0, stopped = 0;
        for (int kind = 0; kind < AutomationCount; ++kind) {
            f.started[size_t(kind)].note(id, diff.started[size_t(kind)], examples);
            f.stopped[size_t(kind)].note(id, diff.stopped[size_t(kind)], examples);
            started += diff.started[size_t(kind)];
            stopped += diff.stopped[size_t(kind)];
        }
        f.anyStarted.note(id, started, examples);
        f.anyStopped.note(id, stopped, examples);
        f.actionsStarted.note(
            id, diff.started[SqlAction] + diff.started[TaskCentreAction] + diff.started[ProgramAction], examples);
        for (auto it = diff.rules.cbegin(); it != diff.rules.cend(); ++it) {
            RecordDiff::PerRule &rule = m_rules[it.key()];
            // Here the numbers of PerRule count records: a record for which the rule gains 3
            // alerts adds 1.
            rule.gained += it->gained > 0 ? 1 : 0;
            rule.lost += it->lost > 0 ? 1 : 0;
            rule.changed += it->changed > 0 ? 1 : 0;
            for (const QString &field : it->fields) {
                if (!rule.fields.contains(field))
                    rule.fields.append(field);
            }
        }
    }

    QHash<qint32, RecordDiff::PerRule> rules() const { return m_rules; }

private:
    ImpactReport &m_report;
    QHash<qint32, RecordDiff::PerRule> m_rules; // records, not alerts
};

// nullopt when that side has no such rule, so that a new rule, which has no figures before the
// change, is told apart from one that ran and gave nothing.
std::optional<RuleFigures> figuresOf(const SurveyReport &report, qint32 seqn)
{
    for (const RuleFigures &rule : report.rules) {
        if (rule.seqn == seqn)
            return rule;
    }
    return std::nullopt;
}

// Every rule that runs before or after, or that the change touches, in the
// order of the numbers.
QList<RuleImpactRow> ruleRows(const ImpactReport &report, const CandidateRules &candidate,
                              const QHash<qint32, QString> &names, const QHash<qint32, RecordDiff::PerRule> &diffs)
{
    QSet<qint32> seqns;
    for (const RuleFigures &rule : report.before.rules + report.after.rules)
        seqns.insert(rule.seqn);
    // A disabled rule that the change edits but does not switch on runs on neither side; it gets
    // its row through its status.
    for (auto it = candidate.statuses.cbegin(); it != candidate.statuses.cend(); ++it) {
        if (it->kind != RuleStatus::Unchanged)
            seqns.insert(it.key());
    }
    QList<qint32> ordered(seqns.cbegin(), seqns.cend());
    std::sort(ordered.begin(), ordered.end());
    QList<RuleImpactRow> rows;
    for (qint32 seqn : ordered) {
        RuleImpactRow row;
        row.seqn = seqn;
        row.status = candidate.statuses.value(seqn);
        row.name = candidate.names.value(seqn, names.value(seqn));
        row.before = figuresOf(report.before, seqn);
        row.after = figuresOf(report.after, seqn);
        const RecordDiff::PerRule diff = diffs.value(seqn);
        row.gainedRecords = diff.gained;
        row.lostRecords = diff.lost;
        row.changedRecords = diff.changed;
        row.changedFields = diff.fields;
        rows.append(row);
    }
    return rows;
}

} // namespace

ImpactReport RuleImpact::run(const QStringList &ids)
{
    ImpactReport report;
    report.plan = m_plan;
    report.maxExamples = maxExamples;
    report.planned = int(ids.size());
    report.jobs = m_jobs.count();
    SurveyTally before(m_before, m_beforeNames, u"impact"_s), after(m_after, m_candidate.names, u"impact"_s);
    before.report().planned = after.report().planned = report.planned;
    ImpactTally tally(report);
    const std::vector<std::unique_ptr<RecordRunner>> jobs = m_jobs.runners(m_db, m_platform);
    QElapsedTimer wall;
    wall.start();
    // The first function compares one record with its job's own runner; the second takes the
    // result and does all the counting, and its false ends the run.
    runRecords<Outcome>(
        int(jobs.size()), ids.size(),
        [&](int job, qsizetype record) { return compare(*jobs[size_t(job)], ids[record]); },
        [&](Outcome &record) {
            // A record counts only when both sets ran to their end for it.
            if (record.before.end != RecordOutcome::Finished)
                return before.add(record.before);
            if (record.after.end != RecordOutcome::Finished)
                return after.add(record.after);
            before.add(record.before);
            after.add(record.after);
            tally.add(record.before.id, record.diff);
            ++report.compared;
            if (progress)
                progress(report.compared, report.planned);
            // A stop asked for at the last record is passed over, as the comparison is then
            // complete: with 50 planned, the question is put after the 49th at the latest.
            if (report.compared < report.planned && stopRequested && stopRequested()) {
                report.stopReason = InterruptedReason;
                return false;
            }
            return true;
        });
    report.wallMicroseconds = wall.nsecsElapsed() / 1000;
    report.before = before.finish();
    report.after = after.finish();
    for (const SurveyReport *side : {&report.before, &report.after}) {
        // The end of a transaction outranks a reason already set, such as an interruption; any
        // other reason of a side only fills an empty one.
        if (side->transactionEnded || (!side->stopReason.isEmpty() && report.stopReason.isEmpty())) {
            report.stopReason = side == &report.after
                                    ? side->stopReason + QStringLiteral(" (the rules after the change)")
                                    : side->stopReason;
            report.transactionEnded = side->transactionEnded;
            report.changesKept = side->changesKept;
        }
    }
    // Changes that stayed in the database make the report partial too, even when all planned
    // records were compared.
    report.partial = report.compared < report.planned || report.changesKept;
    report.rules = ruleRows(report, m_candidate, m_beforeNames, tally.rules());
    return report;
}

} // namespace qavrules
