#include "SystemColours.h"

#include <QGuiApplication>
#include <QPalette>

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

} // namespace qav
