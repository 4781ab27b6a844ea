#pragma once

#include <QFont>
#include <QString>

namespace qav {

// The controls are designed in twips, 15 to a pixel; the widgets measure in
// pixels.
constexpr int twips(int value)
{
    return value / 15;
}

// A font of the designed surfaces. The designed fonts are Windows fonts;
// where one is not installed, the installed font whose text widths fit every
// caption of the forms takes its place (Liberation Sans: Arial's metrics, and
// of the fonts measured the one closest to MS Sans Serif's that fits). The
// window system's own fallback, DejaVu Sans, is about 18% wider than MS Sans
// Serif and clips the editor's labels and headers.
inline QFont designedFont(const QString &family, qreal points, bool bold = false)
{
    QFont font;
    font.setFamilies({family, QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

inline QFont arial(qreal points, bool bold = false)
{
    return designedFont(QStringLiteral("Arial"), points, bold);
}

inline QFont msSansSerif(bool bold = false)
{
    return designedFont(QStringLiteral("MS Sans Serif"), 8.25, bold);
}

} // namespace qav
