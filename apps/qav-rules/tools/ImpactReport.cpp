/*
 * Tallies the records that a rule change affects and renders the finished report twice, as a JSON
 * object and as plain text. Affected::note fills a tally one record at a time; the renderers then
 * only read the report, so they can run in either order once its figures are complete. Each works
 * from the top down: small helpers format one tally, one automation kind or one rule, and
 * impactJson and impactText put the parts together. What is derived, such as touched and
 * anyChange, is worked out anew on each call and not stored.
 */
#include "qav-rules/tools/ImpactReport.h"

#include "qav-rules/tools/RuleRun.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

// Call it once for each record and tally, since each counted call adds one to the records. With
// maxExamples 1, noting A with 3 alerts and then B with 2 gives 2 records, 5 alerts and the single
// example A.
void Affected::note(const QString &id, qint64 count, int maxExamples)
{
    // A count of zero or less means that nothing happened to this record, so callers can pass a
    // computed count without testing it first.
    if (count <= 0)
        return;
    ++records;
    alerts += count;
    // The cap limits only the names kept. Records and alerts go on counting beyond it, and the
    // text output relies on that difference to show that names are left out.
    if (examples.size() < maxExamples)
        examples.append(id);
}

QString automationKey(Automation kind)
{
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // kind added without a key here. AutomationCount is the array size and not a kind; it falls
    // through to the empty string.
    switch (kind) {
    case Popup: return u"popups"_s;
    case Copy: return u"copies"_s;
    case Sound: return u"sounds"_s;
    case SqlAction: return u"sqlActions"_s;
    case TaskCentreAction: return u"taskCentreActions"_s;
    case ProgramAction: return u"programActions"_s;
    case AutomationCount: break;
    }
    return {};
}

// These words go into the text summary, where a colon is added and the result is padded to a fixed
// width. A longer phrase here needs a wider column in automationLines.
QString automationWords(Automation kind)
{
    switch (kind) {
    case Popup: return u"pop-ups"_s;
    case Copy: return u"clipboard copies"_s;
    case Sound: return u"sounds"_s;
    case SqlAction: return u"SQL actions"_s;
    case TaskCentreAction: return u"TaskCentre actions"_s;
    case ProgramAction: return u"programs started"_s;
    case AutomationCount: break;
    }
    return {};
}

bool RuleImpactRow::touched() const
{
    // A rule whose own definition is unchanged still counts as touched when its alerts differ,
    // when it ran on one side only, or when its error count moved. Errors are compared only if
    // both sides exist. Timing is left out, because it can vary between runs of the same rule.
    return status.kind != RuleStatus::Unchanged || gainedRecords + lostRecords + changedRecords > 0
           || before.has_value() != after.has_value() || (before && after && before->errors != after->errors);
}

bool ImpactReport::anyChange() const
{
    // The sum serves only as a test for zero: a record can be in more than one of these tallies,
    // so it is not a number of distinct records.
    return figures.alertsChanged.records + figures.newErrors.records + figures.fixedErrors.records > 0;
}

double ImpactReport::recordsPerSecond() const
{
    // Multiplying by 1e6 turns microseconds into seconds and makes the arithmetic floating point:
    // 500 records in 2,000,000 microseconds give 250. A run without a measured time gives 0
    // instead of a division by zero.
    return wallMicroseconds > 0 ? compared * 1e6 / double(wallMicroseconds) : 0.0;
}

namespace {

QJsonObject affectedJson(const Affected &affected)
{
    return {{u"records"_s, affected.records},
            {u"alerts"_s, affected.alerts},
            {u"examples"_s, QJsonArray::fromStringList(affected.examples)}};
}

QJsonObject automationJson(const std::array<Affected, AutomationCount> &kinds)
{
    QJsonObject object;
    // Kinds with no records are written too, with zeros, so a reader finds the same keys in each
    // report. The text summary leaves such kinds out.
    for (int kind = 0; kind < AutomationCount; ++kind)
        object.insert(automationKey(Automation(kind)), affectedJson(kinds[size_t(kind)]));
    return object;
}

QJsonValue sideJson(const std::optional<RuleFigures> &figures)
{
    // Null keeps a rule that did not run on this side apart from one that ran and raised nothing,
    // which has an object with zeros.
    if (!figures)
        return QJsonValue::Null;
    return QJsonObject{{u"run"_s, figures->run},
                       {u"recordsWithAlerts"_s, figures->recordsWithAlerts},
                       {u"alerts"_s, figures->alerts},
                       {u"errors"_s, figures->errors},
                       {u"recordsWithErrors"_s, figures->recordsWithErrors},
                       {u"time"_s, QJsonObject{{u"medianMicroseconds"_s, figures->time.medianMicroseconds},
                                               {u"p95Microseconds"_s, figures->time.p95Microseconds},
                                               {u"maxMicroseconds"_s, figures->time.maxMicroseconds}}}};
}

QJsonObject ruleJson(const RuleImpactRow &row)
{
    return {{u"seqn"_s, row.seqn},
            {u"name"_s, row.name},
            {u"status"_s, statusName(row.status.kind)},
            {u"columns"_s, QJsonArray::fromStringList(row.status.columns)},
            {u"before"_s, sideJson(row.before)},
            {u"after"_s, sideJson(row.after)},
            {u"records"_s, QJsonObject{{u"gained"_s, row.gainedRecords},
                                       {u"lost"_s, row.lostRecords},
                                       {u"changed"_s, row.changedRecords}}},
            {u"changedFields"_s, QJsonArray::fromStringList(row.changedFields)}};
}

} // namespace

QJsonObject impactJson(const ImpactReport &report)
{
    const ImpactFigures &f = report.figures;
    QJsonArray rules;
    for (const RuleImpactRow &row : report.rules)
        rules.append(ruleJson(row));
    // "records" is the number planned and "compared" the number reached, so the two can differ
    // when the run is partial.
    QJsonObject population{{u"source"_s, report.populationSource},
                           {u"records"_s, report.planned},
                           {u"compared"_s, report.compared},
                           {u"partial"_s, report.partial},
                           {u"changesKept"_s, report.changesKept}};
    // The key is absent, not empty, when no reason was recorded.
    if (!report.stopReason.isEmpty())
        population.insert(u"stopReason"_s, report.stopReason);
    const ImportPlan &plan = report.plan;
    return {
        {u"format"_s, u"qav-rules impact"_s},
        {u"version"_s, 1},
        {u"started"_s, report.started.toString(Qt::ISODate)},
        {u"database"_s,
         QJsonObject{{u"server"_s, report.server}, {u"database"_s, report.database}, {u"imisUser"_s, report.imisUser}}},
        {u"change"_s, QJsonObject{{u"source"_s, report.changeSource},
                                  {u"new"_s, plan.count(PlannedRule::New)},
                                  {u"changed"_s, plan.count(PlannedRule::Changed)},
                                  {u"unchanged"_s, plan.count(PlannedRule::Unchanged)},
                                  {u"notInTheFile"_s, plan.count(PlannedRule::Missing)},
                                  {u"deleteMissing"_s, plan.deleteMissing}}},
        {u"population"_s, population},
        {u"automation"_s, QJsonObject{{u"started"_s, automationJson(f.started)},
                                      {u"stopped"_s, automationJson(f.stopped)},
                                      {u"anyStarted"_s, affectedJson(f.anyStarted)},
                                      {u"anyStopped"_s, affectedJson(f.anyStopped)},
                                      {u"actionsStarted"_s, affectedJson(f.actionsStarted)}}},
        {u"records"_s, QJsonObject{{u"alertsChanged"_s, affectedJson(f.alertsChanged)},
                                   {u"firstPageChanged"_s, affectedJson(f.firstPageChanged)},
                                   {u"gained"_s, affectedJson(f.gained)},
                                   {u"lost"_s, affectedJson(f.lost)},
                                   {u"changed"_s, affectedJson(f.changed)},
                                   {u"newErrors"_s, affectedJson(f.newErrors)},
                                   {u"fixedErrors"_s, affectedJson(f.fixedErrors)}}},
        {u"rules"_s, rules},
        {u"speed"_s, QJsonObject{{u"jobs"_s, report.jobs},
                                 {u"wallMicroseconds"_s, report.wallMicroseconds},
                                 {u"recordsPerSecond"_s, report.recordsPerSecond()}}}};
}

namespace {

QString examplesOf(const Affected &affected)
{
    // Returning here keeps "0 record(s)" out of the summary.
    if (affected.records == 0)
        return u"none"_s;
    QString text = QStringLiteral("%1 record(s)").arg(affected.records);
    // The ellipsis appears when names were left out: 12 records with 10 examples end in ", …",
    // while 3 with 3 do not. The two-argument arg fills both markers in one pass, so a percent
    // sign in a record's id is not taken for a marker.
    if (!affected.examples.isEmpty())
        text += QStringLiteral(" (%1%2)").arg(affected.examples.join(u", "_s),
                                              affected.records > affected.examples.size() ? u", …"_s : QString());
    return text;
}

void automationLines(QStringList &lines, const QString &heading, const std::array<Affected, AutomationCount> &kinds,
                     const Affected &any)
{
    // The separate tally over any kind decides whether there is a list at all. It can't be
    // replaced by adding up the kinds, since one record may have several of them.
    if (any.records == 0) {
        lines << heading + u": none"_s;
        return;
    }
    lines << heading + u':';
    for (int kind = 0; kind < AutomationCount; ++kind) {
        const Affected &affected = kinds[size_t(kind)];
        // The negative width pads on the right to 19 characters, the length of "TaskCentre
        // actions:", the longest label with its colon, so the counts line up. The examples are
        // filled in last, so that no later arg can replace a percent sign in an id.
        if (affected.records > 0)
            lines << QStringLiteral("  %1 %2 alert(s) on %3")
                         .arg(automationWords(Automation(kind)) + u':', -19)
                         .arg(affected.alerts)
                         .arg(examplesOf(affected));
    }
}

// The dash means that the rule has no figures on this side, as distinct from a zero. The callback
// is called only when figures exist, so it needs no check of its own.
QString side(const std::optional<RuleFigures> &figures, const std::function<QString(const RuleFigures &)> &value)
{
    return figures ? value(*figures) : u"-"_s;
}

QString ruleLine(const RuleImpactRow &row)
{
    QString status = statusName(row.status.kind);
    if (!row.status.columns.isEmpty())
        status += u" ("_s + row.status.columns.join(u", "_s) + u')';
    const auto records = [](const RuleFigures &r) { return QString::number(r.recordsWithAlerts); };
    const auto errors = [](const RuleFigures &r) { return QString::number(r.errors); };
    const auto median = [](const RuleFigures &r) { return duration(r.time.medianMicroseconds); };
    // All eight texts go into one arg call, which replaces the markers in a single pass; with
    // chained calls, a marker-like "%2" in a rule's name would be replaced by a later value.
    QString line = QStringLiteral("%1: %2; records with alerts %3 -> %4, errors %5 -> %6, median %7 -> %8")
                       .arg(ruleLabel(row.seqn, row.name), status, side(row.before, records), side(row.after, records),
                            side(row.before, errors), side(row.after, errors), side(row.before, median),
                            side(row.after, median));
    if (row.gainedRecords + row.lostRecords + row.changedRecords > 0)
        line += QStringLiteral("; its alerts gained on %1 record(s), lost on %2, changed on %3")
                    .arg(row.gainedRecords)
                    .arg(row.lostRecords)
                    .arg(row.changedRecords);
    if (!row.changedFields.isEmpty())
        line += u" ("_s + row.changedFields.join(u", "_s) + u')';
    return line;
}

} // namespace

QString impactText(const ImpactReport &report, bool withRules)
{
    const ImpactFigures &f = report.figures;
    QStringList lines;
    // Each chained arg fills the lowest markers still left, so the calls must stay in the order of
    // the numbers. The time is shown in seconds with one decimal: 2,345,678 microseconds become
    // 2.3.
    lines << QStringLiteral("Impact of %1 (%2) on %3 of %4 record(s) (%5): %6 s with %7 job(s)")
                 .arg(report.changeSource, countLine(report.plan))
                 .arg(report.compared)
                 .arg(report.planned)
                 .arg(report.populationSource, QString::number(double(report.wallMicroseconds) / 1e6, 'f', 1))
                 .arg(report.jobs);
    if (report.partial)
        lines << QStringLiteral("PARTIAL: %1").arg(report.stopReason);
    automationLines(lines, u"Automation that would newly happen"_s, f.started, f.anyStarted);
    automationLines(lines, u"Automation that would stop"_s, f.stopped, f.anyStopped);
    lines << u"Records whose alerts change: "_s + examplesOf(f.alertsChanged);
    // The first tally counts records, whereas this line counts alerts, so its numbers can be
    // larger than the one above it.
    if (f.alertsChanged.records > 0)
        lines << QStringLiteral("  alerts gained: %1, lost: %2, changed: %3")
                     .arg(f.gained.alerts)
                     .arg(f.lost.alerts)
                     .arg(f.changed.alerts);
    lines << u"Records whose first page changes: "_s + examplesOf(f.firstPageChanged);
    lines << u"Records with new errors: "_s + examplesOf(f.newErrors);
    lines << u"Records with errors that go away: "_s + examplesOf(f.fixedErrors);
    // After a partial run the sentence speaks only for the records compared, because nothing is
    // known of the others.
    if (!report.anyChange())
        lines << (report.partial
                      ? u"No record of those compared would change for staff; the others were not compared."_s
                      : u"No record would change for staff."_s);
    if (withRules) {
        int untouched = 0;
        for (const RuleImpactRow &row : report.rules) {
            if (row.touched())
                lines << ruleLine(row);
            else
                ++untouched;
        }
        // Untouched rules are reduced to a count, so that a small change to a large set of rules
        // stays readable.
        if (untouched > 0)
            lines << QStringLiteral("%1 other rule(s) give the same alerts as before").arg(untouched);
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace qavrules
