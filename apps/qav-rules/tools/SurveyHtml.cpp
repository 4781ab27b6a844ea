#include "qav-rules/tools/SurveyReport.h"

#include "qav-rules/tools/RuleRun.h"

#include <QStringList>

#include <algorithm>

// The survey as one self-contained page: tables and charts drawn as inline
// SVG, coloured through the page's style so that they follow a dark theme and
// print on white.

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

const QString Style = QStringLiteral(R"(
:root { color-scheme: light dark; --bg: #ffffff; --fg: #1b1b1b; --muted: #5a5a5a; --line: #c8c8c8;
        --track: #ececec; --s0: #2a62a8; --s1: #d97a1e; --warn: #b3261e; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #15171b; --fg: #e8e8e8; --muted: #a8a8a8; --line: #41454d; --track: #272b31;
          --s0: #79afff; --s1: #ffb65c; --warn: #ff8a80; } }
@media print {
  :root { --bg: #ffffff; --fg: #000000; --muted: #333333; --line: #999999; --track: #e4e4e4;
          --s0: #1d4f8c; --s1: #e0a060; --warn: #9b1c1c; }
  section { break-inside: avoid; } }
body { background: var(--bg); color: var(--fg); font: 14px/1.4 "DejaVu Sans", "Liberation Sans", sans-serif;
       margin: 1.5em auto; max-width: 78em; padding: 0 1em; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; } h2 { font-size: 1.15em; margin-top: 1.6em; }
p.meta { color: var(--muted); margin-top: 0; }
p.partial { color: var(--warn); font-weight: bold; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border-bottom: 1px solid var(--line); padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
svg { color: var(--fg); max-width: 100%; height: auto; }
svg text { fill: currentColor; font: 12px "DejaVu Sans", "Liberation Sans", sans-serif; }
svg .track { fill: var(--track); } svg .s0 { fill: var(--s0); } svg .s1 { fill: var(--s1); }
.swatch0 { color: var(--s0); } .swatch1 { color: var(--s1); }
)");

struct Bar
{
    QString label;
    QList<double> values; // one per series
    QString valueText;
};

// A horizontal bar chart: one row per bar, one bar per series in it.
QString barChart(const QString &title, const QList<Bar> &bars, double maximum, int series)
{
    const int width = 760, labelWidth = 230, barWidth = 400, barHeight = 12;
    const int rowHeight = 10 + barHeight * series;
    const int height = rowHeight * int(bars.size()) + 6;
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"%1\" height=\"%2\" "
                                 "viewBox=\"0 0 %1 %2\"><title>%3</title>")
                      .arg(width)
                      .arg(height)
                      .arg(esc(title));
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const int top = int(i) * rowHeight + 4;
        svg += QStringLiteral("<text x=\"0\" y=\"%1\">%2</text>")
                   .arg(top + rowHeight / 2 + 2)
                   .arg(esc(bars[i].label.left(34)));
        svg += QStringLiteral("<rect class=\"track\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
                   .arg(labelWidth)
                   .arg(top)
                   .arg(barWidth)
                   .arg(barHeight * series);
        for (int s = 0; s < series; ++s) {
            const double share = maximum > 0 ? std::clamp(bars[i].values.value(s) / maximum, 0.0, 1.0) : 0.0;
            svg += QStringLiteral("<rect class=\"s%1\" x=\"%2\" y=\"%3\" width=\"%4\" height=\"%5\"/>")
                       .arg(s)
                       .arg(labelWidth)
                       .arg(top + s * barHeight)
                       .arg(share * barWidth, 0, 'f', 1)
                       .arg(barHeight - 1);
        }
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\">%3</text>")
                   .arg(labelWidth + barWidth + 8)
                   .arg(top + rowHeight / 2 + 2)
                   .arg(esc(bars[i].valueText));
    }
    return svg + QStringLiteral("</svg>");
}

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

QString timeChart(const SurveyReport &report)
{
    QList<Bar> bars;
    double maximum = 0;
    for (const RuleFigures &rule : report.rules) {
        if (!rule.run)
            continue;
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
    const QStringList labels{QStringLiteral("no alert"), QStringLiteral("1-5 alerts (one page)"),
                             QStringLiteral("6-100 alerts (pages)"), QStringLiteral("101 alerts (the limit)")};
    QList<Bar> bars;
    for (int i = 0; i < BucketCount; ++i)
        bars.append({labels[i],
                     {double(b[size_t(i)])},
                     QStringLiteral("%1 (%2)").arg(b[size_t(i)]).arg(percentOf(b[size_t(i)], report.surveyed))});
    return barChart(QStringLiteral("Alerts per record"), bars, double(report.surveyed), 1);
}

QString numberCell(const QString &key, const QString &value)
{
    return QStringLiteral("<td class=\"n\" data-key=\"%1\">%2</td>").arg(key, esc(value));
}

QString ruleRow(const RuleFigures &r, int surveyed)
{
    int rejected = 0;
    for (int n : r.rejected)
        rejected += n;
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

QString problemsList(const SurveyReport &report)
{
    QStringList items;
    for (const RuleFigures &rule : report.rules + QList<RuleFigures>{report.outputTable}) {
        const QString who = rule.seqn == -1 ? QStringLiteral("Output table") : esc(ruleLabel(rule.seqn, rule.name));
        if (rule.errors > 0)
            items << QStringLiteral("<li>%1: %2 error(s) in %3 record(s); the first, for ID %4: <code>%5</code></li>")
                         .arg(who)
                         .arg(rule.errors)
                         .arg(rule.recordsWithErrors)
                         .arg(esc(rule.firstErrorId), esc(rule.firstError));
        for (auto it = rule.rejected.cbegin(); it != rule.rejected.cend(); ++it)
            items << QStringLiteral("<li>%1: %2 row(s) rejected: %3</li>").arg(who).arg(it.value()).arg(esc(it.key()));
        if (!rule.run)
            items << QStringLiteral("<li>%1 is not run: its type \"%2\" is neither SQL nor SQLSilent</li>")
                         .arg(who, esc(rule.type));
    }
    if (items.isEmpty())
        return QStringLiteral("<p>No rule failed and no row was rejected.</p>");
    return QStringLiteral("<ul id=\"problems\">") + items.join(QString()) + QStringLiteral("</ul>");
}

QString summary(const SurveyReport &report)
{
    const auto &b = report.alertsPerRecord;
    const TimeFigures &t = report.recordTime;
    QString html = QStringLiteral("<table id=\"summary\">");
    const auto row = [&](const QString &label, const QString &key, const QString &value) {
        html += QStringLiteral("<tr><th>%1</th>").arg(esc(label)) + numberCell(key, value) + QStringLiteral("</tr>");
    };
    row(u"Records surveyed"_s, u"surveyed"_s, QString::number(report.surveyed));
    row(u"Records with no alert"_s, u"none"_s, QString::number(b[NoAlerts]));
    row(u"Records with 1-5 alerts"_s, u"oneToFive"_s, QString::number(b[OnePage]));
    row(u"Records with 6-100 alerts"_s, u"sixToHundred"_s, QString::number(b[SeveralPages]));
    row(u"Records at the limit of 101"_s, u"atLimit"_s, QString::number(b[AtLimit]));
    row(u"Record change, median"_s, u"recordMedian"_s, duration(t.medianMicroseconds));
    row(u"Record change, 95th percentile"_s, u"recordP95"_s, duration(t.p95Microseconds));
    row(u"Record change, max (ID "_s + t.slowestId + u")"_s, u"recordMax"_s, duration(t.maxMicroseconds));
    row(u"Rules firing for more than half of the records"_s, u"firingForMostRecords"_s,
        namedRules(report, report.firingForMostRecords()));
    row(u"Rules that never fire"_s, u"neverFiring"_s, namedRules(report, report.neverFiring()));
    row(u"Records per second"_s, u"rate"_s, QString::number(report.recordsPerSecond(), 'f', 1));
    return html + QStringLiteral("</table>");
}

} // namespace

QString surveyHtml(const SurveyReport &report)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width\">"
                                  "<title>Survey of the alert rules</title><style>")
                   + Style + QStringLiteral("</style></head><body><main>");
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
    if (report.partial)
        html += QStringLiteral("<p class=\"partial\" id=\"partial\">Partial report: %1.</p>")
                    .arg(esc(report.stopReason));
    html += QStringLiteral("<section><h2>Records</h2>") + summary(report) + bucketChart(report)
            + QStringLiteral("</section>");
    html += QStringLiteral("<section><h2>Rules</h2>") + rulesTable(report) + QStringLiteral("</section>");
    html += QStringLiteral("<section><h2>Share of records per rule</h2>") + shareChart(report)
            + QStringLiteral("</section>");
    html += QStringLiteral("<section><h2>Time per rule</h2><p><span class=\"swatch0\">&#9632;</span> median "
                           "<span class=\"swatch1\">&#9632;</span> 95th percentile</p>")
            + timeChart(report) + QStringLiteral("</section>");
    html += QStringLiteral("<section><h2>Errors and rejected rows</h2>") + problemsList(report)
            + QStringLiteral("</section></main></body></html>\n");
    return html;
}

} // namespace qavrules
