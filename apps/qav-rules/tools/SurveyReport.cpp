/*
 * Turns the figures of a finished survey into a JSON object and a plain text report, and works out
 * the values that both share. surveyJson() and surveyText() read the same SurveyReport and change
 * nothing in it. Shares, speed, overhead and the lists of conspicuous rules are computed from the
 * raw counts on each call, so the counts have to be final before either is asked. The JSON keeps
 * times as plain microseconds and shares as fractions, while the text formats them for reading. A
 * survey of no records gives zeros and empty lists instead of a division by zero.
 */
#include "qav-rules/tools/SurveyReport.h"

#include "qav-rules/tools/RuleRun.h"

#include <QJsonArray>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

QJsonObject timeJson(const TimeFigures &time)
{
    return {{u"medianMicroseconds"_s, time.medianMicroseconds},
            {u"p95Microseconds"_s, time.p95Microseconds},
            {u"maxMicroseconds"_s, time.maxMicroseconds},
            {u"slowestId"_s, time.slowestId}};
}

// A rule without rejected rows gives an empty object, so the key is there for every rule.
QJsonObject rejectedJson(const QMap<QString, int> &rejected)
{
    QJsonObject object;
    for (auto it = rejected.cbegin(); it != rejected.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The share is a fraction from 0 to 1, not a percentage: 45 of 100 records give 0.45. With nothing
// surveyed it is 0.0. surveyJson() uses this for the output table too and then takes out the keys
// that do not fit it, so a key added here also turns up there.
QJsonObject ruleJson(const RuleFigures &rule, int surveyed)
{
    QJsonObject object{{u"seqn"_s, rule.seqn},
                       {u"name"_s, rule.name},
                       {u"description"_s, rule.description},
                       {u"type"_s, rule.type},
                       {u"run"_s, rule.run},
                       {u"recordsWithAlerts"_s, rule.recordsWithAlerts},
                       {u"share"_s, surveyed > 0 ? double(rule.recordsWithAlerts) / surveyed : 0.0},
                       {u"alerts"_s, rule.alerts},
                       {u"rejected"_s, rejectedJson(rule.rejected)},
                       {u"errors"_s, rule.errors},
                       {u"recordsWithErrors"_s, rule.recordsWithErrors},
                       {u"time"_s, timeJson(rule.time)}};
    // Without an error the two keys are left out, so a reader has to test for them or look at
    // "errors" first.
    if (rule.errors > 0) {
        object.insert(u"firstError"_s, rule.firstError);
        object.insert(u"firstErrorId"_s, rule.firstErrorId);
    }
    return object;
}

QJsonArray numbers(const QList<qint32> &list)
{
    QJsonArray array;
    for (qint32 n : list)
        array.append(n);
    return array;
}

// The table has room for one number only, so the reasons are added up here; surveyText() lists
// them one by one below the table.
int totalRejected(const RuleFigures &rule)
{
    int total = 0;
    for (int n : rule.rejected)
        total += n;
    return total;
}

// The widths have to match those of the heading in surveyText(), or the columns no longer line up.
// A positive width aligns to the right, a negative one to the left. Each arg() fills the lowest
// marker still open, so the order of the calls decides the column. The name is cut to 20
// characters, as a width only pads and never shortens.
QString ruleTableLine(const RuleFigures &r, int surveyed)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
        .arg(r.seqn, 5)
        .arg(cell(r.name).left(20), -20)
        .arg(QStringLiteral("%1 (%2)").arg(r.recordsWithAlerts).arg(percentOf(r.recordsWithAlerts, surveyed)), 18)
        .arg(r.alerts, 8)
        .arg(totalRejected(r), 8)
        .arg(r.errors, 7)
        .arg(duration(r.time.medianMicroseconds), 9)
        .arg(duration(r.time.p95Microseconds), 9)
        .arg(duration(r.time.maxMicroseconds), 9)
        .arg(r.time.slowestId);
}

} // namespace

// Strictly more than half, compared in whole numbers: of 10 records, 5 with alerts give 10 > 10
// and do not count, 6 give 12 > 10 and do.
QList<qint32> SurveyReport::firingForMostRecords() const
{
    QList<qint32> seqns;
    for (const RuleFigures &rule : rules) {
        if (rule.run && surveyed > 0 && rule.recordsWithAlerts * 2 > surveyed)
            seqns.append(rule.seqn);
    }
    return seqns;
}

QList<qint32> SurveyReport::neverFiring() const
{
    QList<qint32> seqns;
    for (const RuleFigures &rule : rules) {
        // Without the test of surveyed, a survey that did no record would list every rule that is
        // run. Rules that are not run have no alerts either, but that says nothing about them.
        if (rule.run && surveyed > 0 && rule.recordsWithAlerts == 0)
            seqns.append(rule.seqn);
    }
    return seqns;
}

double SurveyReport::recordsPerSecond() const
{
    // The factor 1e6 turns microseconds into seconds and makes the product a double: 500 records
    // in 20,000,000 microseconds are 25 per second.
    return wallMicroseconds > 0 ? surveyed * 1e6 / double(wallMicroseconds) : 0.0;
}

// With 4 jobs and 10 s on the clock the jobs had 40 s between them; if the rules worked for 32 s
// of that, the overhead is 100 * (40 - 32) / 32 = 25 %. The result is relative to the rules' work,
// not to the whole time, so it can exceed 100.
double SurveyReport::overheadPercent() const
{
    // The jobs' time side by side, against the rules' work in all of them.
    const double jobsTime = double(wallMicroseconds) * jobs;
    return engineMicroseconds > 0 ? 100.0 * (jobsTime - double(engineMicroseconds)) / double(engineMicroseconds) : 0.0;
}

// Keeps the order of seqns. A number that no rule in the report has is still listed, with an empty
// name handed to ruleLabel(); if several rules share a number, the name of the last one is taken.
QString namedRules(const SurveyReport &report, const QList<qint32> &seqns)
{
    QStringList names;
    for (qint32 seqn : seqns) {
        QString name;
        for (const RuleFigures &rule : report.rules) {
            if (rule.seqn == seqn)
                name = rule.name;
        }
        names.append(ruleLabel(seqn, name));
    }
    return seqns.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// Always one decimal: 9 of 20 gives "45.0 %". A whole of zero or less gives "0.0 %".
QString percentOf(qint64 part, qint64 whole)
{
    return QStringLiteral("%1 %").arg(whole > 0 ? 100.0 * double(part) / double(whole) : 0.0, 0, 'f', 1);
}

QJsonObject surveyJson(const SurveyReport &report)
{
    QJsonArray rules;
    for (const RuleFigures &rule : report.rules)
        rules.append(ruleJson(rule, report.surveyed));
    // Indexed by AlertBucket; the keys below spell out the ranges that its values stand for.
    const auto &buckets = report.alertsPerRecord;
    QJsonObject population{{u"source"_s, report.populationSource},
                           {u"records"_s, report.planned},
                           {u"surveyed"_s, report.surveyed},
                           {u"partial"_s, report.partial},
                           {u"changesKept"_s, report.changesKept}};
    // The stop reason and the rule that ended a transaction appear only when there is one;
    // "partial" and "changesKept" are always written.
    if (!report.stopReason.isEmpty())
        population.insert(u"stopReason"_s, report.stopReason);
    if (report.transactionEnded)
        population.insert(u"transactionEndedBy"_s,
                          QJsonObject{{u"seqn"_s, report.endingRule}, {u"id"_s, report.endingId}});
    // The output table is kept in a RuleFigures but is no rule, so the keys that describe one are
    // removed again. Its counts of alerts, rejected rows and errors stay.
    QJsonObject output = ruleJson(report.outputTable, report.surveyed);
    for (const QString &key : {u"seqn"_s, u"name"_s, u"description"_s, u"type"_s, u"run"_s, u"time"_s})
        output.remove(key);
    return {
        {u"format"_s, u"qav-rules survey"_s},
        {u"version"_s, 1},
        {u"started"_s, report.started.toString(Qt::ISODate)},
        {u"database"_s,
         QJsonObject{{u"server"_s, report.server}, {u"database"_s, report.database}, {u"imisUser"_s, report.imisUser}}},
        {u"population"_s, population},
        {u"alertsPerRecord"_s, QJsonObject{{u"none"_s, buckets[NoAlerts]},
                                           {u"oneToFive"_s, buckets[OnePage]},
                                           {u"sixToHundred"_s, buckets[SeveralPages]},
                                           {u"atLimit"_s, buckets[AtLimit]}}},
        {u"recordTime"_s, timeJson(report.recordTime)},
        {u"rules"_s, rules},
        {u"outputTable"_s, output},
        {u"firingForMostRecords"_s, numbers(report.firingForMostRecords())},
        {u"neverFiring"_s, numbers(report.neverFiring())},
        {u"speed"_s, QJsonObject{{u"jobs"_s, report.jobs},
                                 {u"wallMicroseconds"_s, report.wallMicroseconds},
                                 {u"engineMicroseconds"_s, report.engineMicroseconds},
                                 {u"recordsPerSecond"_s, report.recordsPerSecond()},
                                 {u"overheadPercent"_s, report.overheadPercent()}}}};
}

// Builds the report line by line: the summary, the table of the rules that ran, the spread of
// alerts and times, the conspicuous rules, and last the details that do not fit into the table.
QString surveyText(const SurveyReport &report)
{
    QStringList lines;
    lines << QStringLiteral("Survey of %1 of %2 record(s) (%3): %4 s, %5 records/s with %6 job(s), overhead %7 % over "
                            "the rules' own work")
                 .arg(report.surveyed)
                 .arg(report.planned)
                 .arg(report.populationSource, QString::number(double(report.wallMicroseconds) / 1e6, 'f', 1))
                 .arg(report.recordsPerSecond(), 0, 'f', 1)
                 .arg(report.jobs)
                 .arg(report.overheadPercent(), 0, 'f', 1);
    if (report.partial)
        lines << QStringLiteral("PARTIAL: %1").arg(report.stopReason);
    lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                 .arg(QStringLiteral("Rule"), 5)
                 .arg(QStringLiteral("Name"), -20)
                 .arg(QStringLiteral("Records w. alerts"), 18)
                 .arg(QStringLiteral("Alerts"), 8)
                 .arg(QStringLiteral("Rejected"), 8)
                 .arg(QStringLiteral("Errors"), 7)
                 .arg(QStringLiteral("Median"), 9)
                 .arg(QStringLiteral("p95"), 9)
                 .arg(QStringLiteral("Max"), 9)
                 .arg(QStringLiteral("Slowest ID"));
    // Rules that were not run are left out of the table, where their zeros would look like
    // results; the loop at the end names them with their type.
    for (const RuleFigures &rule : report.rules) {
        if (rule.run)
            lines << ruleTableLine(rule, report.surveyed);
    }
    const auto &b = report.alertsPerRecord;
    lines << QStringLiteral("Alerts per record: 0: %1, 1-5: %2, 6-100: %3, 101 (the limit): %4")
                 .arg(b[NoAlerts])
                 .arg(b[OnePage])
                 .arg(b[SeveralPages])
                 .arg(b[AtLimit]);
    lines << QStringLiteral("Record change: median %1, 95th percentile %2, max %3 (ID %4)")
                 .arg(duration(report.recordTime.medianMicroseconds), duration(report.recordTime.p95Microseconds),
                      duration(report.recordTime.maxMicroseconds), report.recordTime.slowestId);
    lines << QStringLiteral("Fire for more than half of the records: ")
                 + namedRules(report, report.firingForMostRecords());
    lines << QStringLiteral("Never fire: ") + namedRules(report, report.neverFiring());
    // The output table goes through the same loop as a last entry, told apart by the number -1.
    // RuleFigures starts with 0, so whoever fills the report has to set -1 in outputTable, or it
    // is labelled like a rule.
    for (const RuleFigures &rule : report.rules + QList<RuleFigures>{report.outputTable}) {
        const QString who = rule.seqn == -1 ? QStringLiteral("output table") : ruleLabel(rule.seqn, rule.name);
        // One line for each reason, where the table shows only their sum.
        for (auto it = rule.rejected.cbegin(); it != rule.rejected.cend(); ++it)
            lines << QStringLiteral("Rejected rows: %1: %2: %3").arg(who, it.key()).arg(it.value());
        if (rule.errors > 0)
            lines << QStringLiteral("Errors: %1: %2 in %3 record(s), first for ID %4: %5")
                         .arg(who)
                         .arg(rule.errors)
                         .arg(rule.recordsWithErrors)
                         .arg(rule.firstErrorId, cell(rule.firstError));
        if (rule.alerts > 0 && rule.seqn == -1)
            lines << QStringLiteral("Output table rows of no known rule: %1 alert(s)").arg(rule.alerts);
        if (!rule.run)
            lines << QStringLiteral("Not run: %1 (type \"%2\"; the panel runs only SQL and SQLSilent)")
                         .arg(who, cell(rule.type));
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace qavrules
