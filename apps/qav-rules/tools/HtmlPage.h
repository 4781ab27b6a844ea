#pragma once

#include <QList>
#include <QString>

// What the tools' pages share: one self-contained page each (no script, no
// file beside it), tables and charts drawn as inline SVG, coloured through
// the page's style so that they follow a dark theme and print on white; the
// content in a main landmark.
namespace qavrules::page {

QString esc(const QString &text);

// The page's head, its style and the opening of its main landmark; end()
// closes them.
QString start(const QString &title);
QString end();

struct Bar
{
    QString label;
    QList<double> values; // one per series
    QString valueText;
};

// A horizontal bar chart: one row per bar, one bar per series in it (up to
// two: s0 and s1 of the style).
QString barChart(const QString &title, const QList<Bar> &bars, double maximum, int series);

// A cell of a number, with its key for the tests that read the page.
QString numberCell(const QString &key, const QString &value);

} // namespace qavrules::page
