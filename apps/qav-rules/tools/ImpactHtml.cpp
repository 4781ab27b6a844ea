/*
 * Turns a finished ImpactReport into HTML without computing any impact itself. impactHtml() joins
 * the sections, each built by a helper that returns its markup as a string. The data-key,
 * data-rule and similar attributes give figures a fixed name, independent of the wording in the
 * headings. Texts from the report, such as rule names and example IDs, are escaped where they
 * enter the markup.
 */
#include "qav-rules/tools/HtmlPage.h"
#include "qav-rules/tools/ImpactReport.h"
#include "qav-rules/tools/RuleRun.h"

#include <QStringList>

#include <algorithm>

// The impact of a change as one self-contained page (HtmlPage.h): the
// automation first, because it acts on people and data, then the records,
// then the rules before and after.

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

using page::Bar;
using page::barChart;
using page::esc;
using page::numberCell;

// The examples may be a selection of the records. If there are more records than examples, an
// ellipsis says so: 12 records with 3 examples end in one, 3 records with 3 examples do not.
QString examplesCell(const QString &key, const Affected &affected)
{
    QString text = affected.examples.join(u", "_s);
    if (affected.records > affected.examples.size())
        text += u", …"_s;
    return QStringLiteral("<td data-key=\"%1\">%2</td>").arg(key, esc(text));
}

// One row for each kind of automation, including those with zeros, so the table has the same rows
// for each report.
QString automationTable(const ImpactReport &report)
{
    const ImpactFigures &f = report.figures;
    QString html = QStringLiteral(
        "<table id=\"automation\"><thead><tr><th>What happens by itself</th><th class=\"n\">Newly on records</th>"
        "<th class=\"n\">Alerts</th><th>For example</th><th class=\"n\">Stops on records</th>"
        "<th class=\"n\">Alerts</th><th>For example</th></tr></thead><tbody>");
    // The number of the kind serves both as the index into started and stopped and as the
    // Automation value that gives its key and words, so the arrays have to follow the order of the
    // enumeration.
    for (int kind = 0; kind < AutomationCount; ++kind) {
        const Affected &started = f.started[size_t(kind)], &stopped = f.stopped[size_t(kind)];
        const QString key = automationKey(Automation(kind));
        // The row is highlighted only where automation newly starts. Automation that stops is
        // shown by its figures alone.
        html += QStringLiteral("<tr data-automation=\"%1\"%2><th>%3</th>")
                    .arg(key, started.records > 0 ? u" class=\"attention\""_s : QString(),
                         esc(automationWords(Automation(kind))))
                + numberCell(u"startedRecords"_s, QString::number(started.records))
                + numberCell(u"startedAlerts"_s, QString::number(started.alerts))
                + examplesCell(u"startedExamples"_s, started)
                + numberCell(u"stoppedRecords"_s, QString::number(stopped.records))
                + numberCell(u"stoppedAlerts"_s, QString::number(stopped.alerts))
                + examplesCell(u"stoppedExamples"_s, stopped) + u"</tr>"_s;
    }
    return html + u"</tbody></table>"_s;
}

// Shows the overall figures, one row for each way in which a record can be affected. A record can
// count in several rows, for instance when it gains one alert and loses another.
QString recordsTable(const ImpactReport &report)
{
    const ImpactFigures &f = report.figures;
    // The keys and figures here and the labels below are matched by position. A new row needs an
    // entry at the same place in both lists. The pointers lead into the report, which outlives
    // this call.
    const QList<std::pair<QString, const Affected *>> rows{{u"alertsChanged"_s, &f.alertsChanged},
                                                           {u"firstPageChanged"_s, &f.firstPageChanged},
                                                           {u"gained"_s, &f.gained},
                                                           {u"lost"_s, &f.lost},
                                                           {u"changed"_s, &f.changed},
                                                           {u"newErrors"_s, &f.newErrors},
                                                           {u"fixedErrors"_s, &f.fixedErrors}};
    // Must be as long as rows, because the loop reads labels[i] for each index of rows.
    const QStringList labels{
        u"Alerts change"_s,  u"The first page (five alerts) changes"_s, u"Alerts gained"_s,      u"Alerts lost"_s,
        u"Alerts changed"_s, u"New errors (boxes staff see)"_s,         u"Errors that go away"_s};
    QString html = QStringLiteral("<table id=\"records\"><thead><tr><th>Records where</th><th class=\"n\">Records</th>"
                                  "<th class=\"n\">Alerts or reports</th><th>For example</th></tr></thead><tbody>");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Affected &affected = *rows[i].second;
        html += QStringLiteral("<tr data-records=\"%1\"><th>%2</th>").arg(rows[i].first, esc(labels[i]))
                + numberCell(u"records"_s, QString::number(affected.records))
                + numberCell(u"alerts"_s, QString::number(affected.alerts)) + examplesCell(u"examples"_s, affected)
                + u"</tr>"_s;
    }
    return html + u"</tbody></table>"_s;
}

// One cell of a before and after pair. A rule can lack one of the two sides, and then a dash is
// shown instead of 0, so that "not there" differs from "there, but without alerts".
QString side(const std::optional<RuleFigures> &figures, const QString &key,
             const std::function<QString(const RuleFigures &)> &value)
{
    return numberCell(key, figures ? value(*figures) : u"–"_s);
}

// Writes thirteen cells: number, name and status, three before and after pairs, three counts and
// the changed fields. Their order has to match the header in rulesTable().
QString ruleRow(const RuleImpactRow &row)
{
    // The columns, if there are any, follow the name of the status after a colon, separated by
    // commas.
    QString status = statusName(row.status.kind);
    if (!row.status.columns.isEmpty())
        status += u": "_s + row.status.columns.join(u", "_s);
    // The three lambdas pick the figure for side(), so each is written once and used for both the
    // before and the after cell.
    const auto records = [](const RuleFigures &r) { return QString::number(r.recordsWithAlerts); };
    const auto errors = [](const RuleFigures &r) { return QString::number(r.errors); };
    const auto median = [](const RuleFigures &r) { return duration(r.time.medianMicroseconds); };
    // The rule number fills both the attribute and the first cell, as %1 occurs twice. The name
    // and status go in together, so a percent sign in the name is not replaced by the status.
    return QStringLiteral("<tr data-rule=\"%1\"><td>%1</td><td>%2</td><td data-key=\"status\">%3</td>")
               .arg(row.seqn)
               .arg(esc(row.name), esc(status))
           + side(row.before, u"recordsBefore"_s, records) + side(row.after, u"recordsAfter"_s, records)
           + side(row.before, u"errorsBefore"_s, errors) + side(row.after, u"errorsAfter"_s, errors)
           + side(row.before, u"medianBefore"_s, median) + side(row.after, u"medianAfter"_s, median)
           + numberCell(u"gained"_s, QString::number(row.gainedRecords))
           + numberCell(u"lost"_s, QString::number(row.lostRecords))
           + numberCell(u"changed"_s, QString::number(row.changedRecords))
           + QStringLiteral("<td data-key=\"changedFields\">%1</td></tr>").arg(esc(row.changedFields.join(u", "_s)));
}

// Used for the touched rules and for the others; the id tells the two tables apart on the page.
// The header has two lines: the first four cells with rowspan 2 stand alone, and the second line
// splits the grouped headings into 2 + 2 + 2 + 3 columns. Together that makes the thirteen columns
// of ruleRow().
QString rulesTable(const QList<const RuleImpactRow *> &rows, const QString &id)
{
    QString html
        = QStringLiteral(
              "<table id=\"%1\"><thead><tr><th rowspan=\"2\">Rule</th><th rowspan=\"2\">Name</th><th "
              "rowspan=\"2\">Change</th>"
              "<th colspan=\"2\">Records with alerts</th><th colspan=\"2\">Errors</th><th colspan=\"2\">Median "
              "time</th>"
              "<th colspan=\"3\">Records where its alerts are</th><th rowspan=\"2\">Fields that change</th></tr><tr>"
              "<th class=\"n\">before</th><th class=\"n\">after</th><th class=\"n\">before</th><th "
              "class=\"n\">after</th>"
              "<th class=\"n\">before</th><th class=\"n\">after</th><th class=\"n\">gained</th><th "
              "class=\"n\">lost</th>"
              "<th class=\"n\">changed</th></tr></thead><tbody>")
              .arg(id);
    for (const RuleImpactRow *row : rows)
        html += ruleRow(*row);
    return html + u"</tbody></table>"_s;
}

// The chart of the same rows as the table above it, with before as series 0 and after as series 1,
// matching the two swatches of the legend in rulesSection().
QString beforeAfterChart(const ImpactReport &report, const QList<const RuleImpactRow *> &rows)
{
    QList<Bar> bars;
    // Bars are drawn against the records compared and not against the largest value, so their
    // lengths show shares of the records: 40 of 200 fill a fifth of the track. At least 1 is used,
    // so an empty comparison still gives a valid scale.
    const double surveyed = double(std::max(1, report.compared));
    for (const RuleImpactRow *row : rows) {
        // A missing side counts as 0 here, since a bar needs a number; the table shows a dash for
        // the same rule.
        const double before = row->before ? row->before->recordsWithAlerts : 0;
        const double after = row->after ? row->after->recordsWithAlerts : 0;
        bars.append(
            {ruleLabel(row->seqn, row->name), {before, after}, QStringLiteral("%1 → %2").arg(before).arg(after)});
    }
    return barChart(u"Records with alerts per rule, before and after the change"_s, bars, surveyed, 2);
}

// Splits the rules by touched(): those the change affects get an open table and a chart, the rest
// a folded table without one.
QString rulesSection(const ImpactReport &report)
{
    // The lists hold pointers into report.rules and copy no rows, so they are valid only as long
    // as the report is neither changed nor destroyed.
    QList<const RuleImpactRow *> touched, others;
    for (const RuleImpactRow &row : report.rules)
        (row.touched() ? touched : others).append(&row);
    QString html = u"<section><h2>Rules that the change touches</h2>"_s;
    // Without touched rules a sentence replaces the table and the chart, which would otherwise be
    // empty.
    if (touched.isEmpty()) {
        html += u"<p>No rule changes, and no rule's alerts change.</p>"_s;
    } else {
        html += rulesTable(touched, u"rules"_s)
                + u"<p><span class=\"swatch0\">&#9632;</span> before <span class=\"swatch1\">&#9632;</span> "
                  "after</p>"_s
                + beforeAfterChart(report, touched);
    }
    html += u"</section>"_s;
    // The whole section is left out if the change touches every rule.
    if (!others.isEmpty())
        html += QStringLiteral("<section><h2>Other rules</h2><details><summary>%1 other rule(s) give the same alerts "
                               "as before</summary>")
                    .arg(others.size())
                + rulesTable(others, u"otherRules"_s) + u"</details></section>"_s;
    return html;
}

// States what was compared, with how many records and from which source, then a warning if the run
// was partial, and last the verdict in one sentence.
QString heading(const ImpactReport &report)
{
    // An empty iMIS user is spelled out as "no iMIS user", so the sentence has no gap. The counts
    // of compared and planned records stand side by side, which shows how far a partial run got.
    QString html = QStringLiteral("<h1>Impact of a rule change</h1><p class=\"meta\">%1, database %2, %3; the change: "
                                  "%4 (%5); %6 of %7 record(s): %8; %9 job(s); started %10. Nothing was changed: each "
                                  "record's rules ran, as they are and as they would be, in transactions that were "
                                  "rolled back, and the rules of the change were held in memory only.</p>")
                       .arg(esc(report.server), esc(report.database),
                            report.imisUser.isEmpty() ? u"no iMIS user"_s : u"iMIS user "_s + esc(report.imisUser),
                            esc(report.changeSource), esc(countLine(report.plan)))
                       .arg(report.compared)
                       .arg(report.planned)
                       .arg(esc(report.populationSource))
                       .arg(report.jobs)
                       .arg(report.started.toString(Qt::ISODate));
    // Comes before the verdict, so that the reader knows the limits of the figures first.
    if (report.partial)
        html += QStringLiteral("<p class=\"partial\" id=\"partial\">Partial report: %1.</p>")
                    .arg(esc(report.stopReason));
    // Three cases: a change was found, none was found in a partial run, or none was found in a
    // full one. A partial run can speak only for the records it compared, so its sentence says
    // that the others were not compared. The element has the id verdict in each case, but the
    // class attention only when something changes.
    html += report.anyChange()
                ? QStringLiteral("<p id=\"verdict\" class=\"attention\">The alerts of %1 record(s) change; automation "
                                 "newly happens on %2 record(s), of which an action on %3.</p>")
                      .arg(report.figures.alertsChanged.records)
                      .arg(report.figures.anyStarted.records)
                      .arg(report.figures.actionsStarted.records)
            : report.partial ? u"<p id=\"verdict\">No record of those compared would change for staff; the others were "
                               "not compared.</p>"_s
                             : u"<p id=\"verdict\">No record would change for staff.</p>"_s;
    return html;
}

} // namespace

// The entry point for the page. Most sections are wrapped here, whereas rulesSection() opens and
// closes its own, because it may produce one or two. page::start() has to come first and
// page::end() last, as they open and close the same elements.
QString impactHtml(const ImpactReport &report)
{
    return page::start(u"Impact of a rule change"_s) + heading(report)
           + u"<section><h2>Automation that would change</h2>"_s + automationTable(report) + u"</section>"_s
           + u"<section><h2>Records</h2>"_s + recordsTable(report) + u"</section>"_s + rulesSection(report)
           + page::end();
}

} // namespace qavrules
