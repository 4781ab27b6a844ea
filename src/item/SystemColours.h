#pragma once

#include "generated/qavdetail_export.h"

#include <QColor>

class QWidget;

namespace qav {

// The system colours that the controls are designed with, by their index in
// the window system's colour table. They resolve through the application's
// palette, so a host that restyles the application restyles the controls.
enum class SystemColour {
    WindowBackground = 5,
    WindowText = 8,
    ButtonFace = 15,
    ThreeDHighlight = 20,
};

// The colour that a system colour stands for in the current application palette.
QAVDETAIL_EXPORT QColor systemColour(SystemColour colour);

// Fills the widget's background with the colour. The colour goes into the
// palette under the widget's own background role, so that it can be read back
// from there.
QAVDETAIL_EXPORT void setBackground(QWidget &widget, const QColor &colour);

} // namespace qav
