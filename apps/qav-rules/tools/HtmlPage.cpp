/*
 * Builds the pieces of a page as strings that the caller joins: start(), then the content, then
 * end(). Text from outside goes through esc() on its way into the markup, and the style sheet in
 * start() defines the classes that barChart() and numberCell() use. Colours are CSS variables, so
 * the dark and print variants change the variables and leave the charts alone.
 */
#include "qav-rules/tools/HtmlPage.h"

#include <algorithm>

namespace qavrules::page {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

namespace {

// The classes s0 and s1 are the series of barChart(), and swatch0 and swatch1 colour a legend to
// match. A further series would need its own variable in all three colour sets.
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
.attention { color: var(--warn); font-weight: bold; }
details summary { cursor: pointer; margin: 0.5em 0; }
)");

} // namespace

// The title is filled in before the style is appended, so the percent signs in the CSS never pass
// through arg().
QString start(const QString &title)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width\">"
                          "<title>%1</title><style>")
               .arg(esc(title))
           + Style + QStringLiteral("</style></head><body><main>");
}

QString end()
{
    return QStringLiteral("</main></body></html>\n");
}

// Each row has a label on the left, a track with the bars in the middle and valueText on the
// right. The bars are scaled to maximum, which stands for the full width of the track.
QString barChart(const QString &title, const QList<Bar> &bars, double maximum, int series)
{
    const int width = 760, labelWidth = 230, barWidth = 400, barHeight = 12;
    // With two series a row is 10 + 12 * 2 = 34 high, so three bars give a chart of 34 * 3 + 6 =
    // 108.
    const int rowHeight = 10 + barHeight * series;
    const int height = rowHeight * int(bars.size()) + 6;
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"%1\" height=\"%2\" "
                                 "viewBox=\"0 0 %1 %2\"><title>%3</title>")
                      .arg(width)
                      .arg(height)
                      .arg(esc(title));
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const int top = int(i) * rowHeight + 4;
        // The label is cut to 34 characters before it is escaped; cutting afterwards could split
        // an entity such as &amp;.
        svg += QStringLiteral("<text x=\"0\" y=\"%1\">%2</text>")
                   .arg(top + rowHeight / 2 + 2)
                   .arg(esc(bars[i].label.left(34)));
        svg += QStringLiteral("<rect class=\"track\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
                   .arg(labelWidth)
                   .arg(top)
                   .arg(barWidth)
                   .arg(barHeight * series);
        for (int s = 0; s < series; ++s) {
            // A maximum of 0 gives empty bars instead of a division by zero, and a value missing
            // for a series counts as 0. The clamp keeps a bar inside its track. For example, 30 of
            // a maximum of 120 is a share of 0.25 and a bar 100.0 wide.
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

// The value is escaped but the key is not, so keys have to be plain words that can stand in an
// attribute.
QString numberCell(const QString &key, const QString &value)
{
    return QStringLiteral("<td class=\"n\" data-key=\"%1\">%2</td>").arg(key, esc(value));
}

} // namespace qavrules::page
