#include "item/SystemColours.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace qav {

namespace {

QPalette::ColorRole paletteRole(SystemColour colour)
{
    switch (colour) {
    case SystemColour::WindowBackground: return QPalette::Base;
    case SystemColour::WindowText: return QPalette::Text;
    case SystemColour::ButtonFace: return QPalette::Button;
    case SystemColour::ThreeDHighlight: return QPalette::Light;
    }
    return QPalette::Base;
}

} // namespace

QColor systemColour(SystemColour colour)
{
    return QGuiApplication::palette().color(QPalette::Active, paletteRole(colour));
}

void setBackground(QWidget &widget, const QColor &colour)
{
    // A new palette travels down to the children and repaints them, and every
    // refresh sets most backgrounds to the colour they already have.
    if (widget.testAttribute(Qt::WA_SetPalette) && widget.autoFillBackground()
        && widget.palette().color(widget.backgroundRole()) == colour)
        return;
    QPalette palette = widget.palette();
    palette.setColor(widget.backgroundRole(), colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

} // namespace qav
