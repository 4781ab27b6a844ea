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

// A font of the designed surfaces, by its point size.
inline QFont arial(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace qav
