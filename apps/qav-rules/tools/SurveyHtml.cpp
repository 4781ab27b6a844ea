/*
 * Renders a finished SurveyReport as one HTML page. surveyHtml puts the sections together in
 * reading order, and the helpers above it each return one table, chart or list as a piece of HTML.
 * They only read the report and share no other state. Rules that were not run are left out of the
 * charts and the rules table and are named in the problems list instead. Texts from the report
 * that are put into the markup here go through esc first; labels for the charts are handed to
 * barChart as they are.
 */
#include "qav-rules/tools/SurveyReport.h"

#include "qav-rules/tools/HtmlPage.h"
#include "qav-rules/tools/RuleRun.h"

#include <QStringList>

#include <algorithm>

// The survey as one self-contained page (HtmlPage.h).

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

using page::Bar;
using page::barChart;
using page::esc;
using page::numberCell;

// The number of surveyed records is the maximum, so the bars compare with the whole survey and not
// with the busiest rule.
QString shareChart(const SurveyReport &report)
{
    QList<Bar> bars;
    for (const RuleFigures &rule : report.rules) {
        if (rule.run)
            bars.append({ruleLabel(rule.seqn, rule.name),
                         {double(rule.recordsWithAlerts)},
                         percentOf(rule.recordsWithAlerts, report.surveyed)});
    }
    return barChart(QStringLiteral("Share of records with an alert, per rule"), bars, double(report.surveyed), 1);
}

// Each bar has two values, median first and 95th percentile second; the legend in surveyHtml names
// them in that order.
QString timeChart(const SurveyReport &report)
{
    QList<Bar> bars;
    double maximum = 0;
    for (const RuleFigures &rule : report.rules) {
        if (!rule.run)
            continue;
        // The 95th percentile is never below the median, so the largest one is a maximum for both
        // values.
        maximum = std::max(maximum, double(rule.time.p95Microseconds));
        bars.append({ruleLabel(rule.seqn, rule.name),
                     {double(rule.time.medianMicroseconds), double(rule.time.p95Microseconds)},
                     QStringLiteral("%1 / %2").arg(duration(rule.time.medianMicroseconds),
                                                   duration(rule.time.p95Microseconds))});
    }
    return barChart(QStringLiteral("Time per rule and record: median and 95th percentile"), bars, maximum, 2);
}

QString bucketChart(const SurveyReport &report)
{
    const auto &b = report.alertsPerRecord;
    // The labels are taken by bucket index, so there must be one for each of the BucketCount
    // buckets, in the buckets' order.
    const QStringList labels{QStringLiteral("no alert"), QStringLiteral("1-5 alerts (one page)"),
                             QStringLiteral("6-100 alerts (pages)"), QStringLiteral("101 alerts (the limit)")};
    QList<Bar> bars;
    for (int i = 0; i < BucketCount; ++i)
        bars.append({labels[i],
                     {double(b[size_t(i)])},
                     QStringLiteral("%1 (%2)").arg(b[size_t(i)]).arg(percentOf(b[size_t(i)], report.surveyed))});
    return barChart(QStringLiteral("Alerts per record"), bars, double(report.surveyed), 1);
}

QString ruleRow(const RuleFigures &r, int surveyed)
{
    // The rejected rows are counted by reason, and the table shows only their sum: 3 for one
    // reason and 2 for another give 5. problemsList shows them reason by reason.
    int rejected = 0;
    for (int n : r.rejected)
        rejected += n;
    // The placeholder %1 stands twice and one arg call fills both. The name goes in last, so a
    // percent sign in it is not taken for a placeholder. The cells must follow the order of the
    // headings in rulesTable.
    return QStringLiteral("<tr data-rule=\"%1\"><td>%1</td><td>%2</td>").arg(r.seqn).arg(esc(r.name))
           + numberCell(u"recordsWithAlerts"_s, QString::number(r.recordsWithAlerts))
           + numberCell(u"share"_s, percentOf(r.recordsWithAlerts, surveyed))
           + numberCell(u"alerts"_s, QString::number(r.alerts)) + numberCell(u"rejected"_s, QString::number(rejected))
           + numberCell(u"errors"_s, QString::number(r.errors))
           + numberCell(u"median"_s, duration(r.time.medianMicroseconds))
           + numberCell(u"p95"_s, duration(r.time.p95Microseconds))
           + numberCell(u"max"_s, duration(r.time.maxMicroseconds))
           + QStringLiteral("<td data-key=\"slowestId\">%1</td></tr>").arg(esc(r.time.slowestId));
}

QString rulesTable(const SurveyReport &report)
{
    // Eleven headings for the eleven cells of ruleRow; a column added to one needs its counterpart
    // in the other, or the figures move under the wrong heading.
    QString html = QStringLiteral(
        "<table id=\"rules\"><thead><tr><th>Rule</th><th>Name</th><th class=\"n\">Records with alerts</th>"
        "<th class=\"n\">Share</th><th class=\"n\">Alerts</th><th class=\"n\">Rejected rows</th>"
        "<th class=\"n\">Errors</th><th class=\"n\">Median</th><th class=\"n\">95th pct.</th>"
        "<th class=\"n\">Max</th><th>Slowest ID</th></tr></thead><tbody>");
    for (const RuleFigures &rule : report.rules) {
        if (rule.run)
            html += ruleRow(rule, report.surveyed);
    }
    return html + QStringLiteral("</tbody></table>");
}

// One rule can give several items: one for its errors, one for each reason of rejection, and one
// if it was not run.
QString problemsList(const SurveyReport &report)
{
    QStringList items;
    // The figures of the output table are appended as if they were a last rule, so the same loop
    // covers them. The number -1 marks them and gets a fixed name instead of a rule label.
    for (const RuleFigures &rule : report.rules + QList<RuleFigures>{report.outputTable}) {
        const QString who = rule.seqn == -1 ? QStringLiteral("Output table") : esc(ruleLabel(rule.seqn, rule.name));
        // However many errors there were, only the first is quoted, with the record's ID to repeat
        // it by; the two counts tell how widespread it is.
        if (rule.errors > 0)
            items << QStringLiteral("<li>%1: %2 error(s) in %3 record(s); the first, for ID %4: <code>%5</code></li>")
                         .arg(who)
                         .arg(rule.errors)
                         .arg(rule.recordsWithErrors)
                         .arg(esc(rule.firstErrorId), esc(rule.firstError));
        // The key is the reason and the value the number of rows rejected for it.
        for (auto it = rule.rejected.cbegin(); it != rule.rejected.cend(); ++it)
            items << QStringLiteral("<li>%1: %2 row(s) rejected: %3</li>").arg(who).arg(it.value()).arg(esc(it.key()));
        // This is the only place on the page that names such a rule, with the type that kept it
        // from running.
        if (!rule.run)
            items << QStringLiteral("<li>%1 is not run: its type \"%2\" is neither SQL nor SQLSilent</li>")
                         .arg(who, esc(rule.type));
    }
    // Says so in words when there is nothing to list, so that an empty section is not mistaken for
    // a missing one.
    if (items.isEmpty())
        return QStringLiteral("<p>No rule failed and no row was rejected.</p>");
    return QStringLiteral("<ul id=\"problems\">") + items.join(QString()) + QStringLiteral("</ul>");
}

QString summary(const SurveyReport &report)
{
    const auto &b = report.alertsPerRecord;
    const TimeFigures &t = report.recordTime;
    QString html = QStringLiteral("<table id=\"summary\">");
    // Appends one line to html, so the calls below fix the order of the table. The label is
    // escaped because one of them contains a record's ID.
    const auto row = [&](const QString &label, const QString &key, const QString &value) {
        html += QStringLiteral("<tr><th>%1</th>").arg(esc(label)) + numberCell(key, value) + QStringLiteral("</tr>");
    };
    row(u"Records surveyed"_s, u"surveyed"_s, QString::number(report.surveyed));
    // The four buckets are read by name here and by index in bucketChart; both show the same
    // counts.
    row(u"Records with no alert"_s, u"none"_s, QString::number(b[NoAlerts]));
    row(u"Records with 1-5 alerts"_s, u"oneToFive"_s, QString::number(b[OnePage]));
    row(u"Records with 6-100 alerts"_s, u"sixToHundred"_s, QString::number(b[SeveralPages]));
    row(u"Records at the limit of 101"_s, u"atLimit"_s, QString::number(b[AtLimit]));
    row(u"Record change, median"_s, u"recordMedian"_s, duration(t.medianMicroseconds));
    row(u"Record change, 95th percentile"_s, u"recordP95"_s, duration(t.p95Microseconds));
    row(u"Record change, max (ID "_s + t.slowestId + u")"_s, u"recordMax"_s, duration(t.maxMicroseconds));
    // These two rows name the rules themselves and not only their number, as they point at rules
    // that may need a second look.
    row(u"Rules firing for more than half of the records"_s, u"firingForMostRecords"_s,
        namedRules(report, report.firingForMostRecords()));
    row(u"Rules that never fire"_s, u"neverFiring"_s, namedRules(report, report.neverFiring()));
    // One decimal place: 12.34 records per second show as 12.3.
    row(u"Records per second"_s, u"rate"_s, QString::number(report.recordsPerSecond(), 'f', 1));
    row(u"Jobs (connections side by side)"_s, u"jobs"_s, QString::number(report.jobs));
    return html + QStringLiteral("</table>");
}

} // namespace

QString surveyHtml(const SurveyReport &report)
{
    QString html = page::start(QStringLiteral("Survey of the alert rules"));
    // Each arg call fills the lowest placeholders still open, so the calls must follow the order
    // %1 to %8: three texts, two numbers, then three texts.
    html += QStringLiteral("<h1>Survey of the alert rules</h1><p class=\"meta\">%1, database %2, %3; %4 of %5 "
                           "record(s): %6; started %7. %8</p>")
                .arg(esc(report.server), esc(report.database),
                     report.imisUser.isEmpty() ? QStringLiteral("no iMIS user")
                                               : QStringLiteral("iMIS user ") + esc(report.imisUser))
                .arg(report.surveyed)
                .arg(report.planned)
                .arg(esc(report.populationSource), report.started.toString(Qt::ISODate),
                     report.changesKept ? QStringLiteral("A rule ended its record's transaction: changes may have "
                                                         "been kept (below).")
                                        : QStringLiteral("Nothing was changed: each record's rules ran in a "
                                                         "transaction that was rolled back."));
    // Stands ahead of all figures, so that a reader knows that the survey stopped early, and why,
    // before reading them.
    if (report.partial)
        html += QStringLiteral("<p class=\"partial\" id=\"partial\">Partial report: %1.</p>")
                    .arg(esc(report.stopReason));
    // Each section stands on its own; the table comes before the chart of the same records, so the
    // exact numbers are read first.
    html += QStringLiteral("<section><h2>Records</h2>") + summary(report) + bucketChart(report)
            + QStringLiteral("</section>");
    html += QStringLiteral("<section><h2>Rules</h2>") + rulesTable(report) + QStringLiteral("</section>");
    html += QStringLiteral("<section><h2>Share of records per rule</h2>") + shareChart(report)
            + QStringLiteral("</section>");
    // The swatches explain the two values of each bar in timeChart: swatch0 is the median, swatch1
    // the 95th percentile. If the order of the values changes there, it must change here too.
    html += QStringLiteral("<section><h2>Time per rule</h2><p><span class=\"swatch0\">&#9632;</span> median "
                           "<span class=\"swatch1\">&#9632;</span> 95th percentile</p>")
            + timeChart(report) + QStringLiteral("</section>");
    // Comes last because it can be long: it grows with the rules and with the reasons for
    // rejection. The end of the page is appended in the same step.
    html += QStringLiteral("<section><h2>Errors and rejected rows</h2>") + problemsList(report)
            + QStringLiteral("</section>") + page::end();
    return html;
}

} // namespace qavrules
