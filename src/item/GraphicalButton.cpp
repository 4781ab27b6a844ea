#include "item/GraphicalButton.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <qdrawutil.h>

namespace qav {

void GraphicalButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.fillRect(rect(), palette().color(backgroundRole()));
    const bool sunken = isDown() || isChecked();
    if (!isFlat() || sunken)
        qDrawWinButton(&painter, rect(), palette(), sunken, nullptr);

    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = rect().adjusted(2, 2, -2, -2);
    // The caption moves one pixel right and down with the sunken edge, so that a checked button
    // looks pressed too.
    if (sunken)
        option.rect.translate(1, 1);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace qav
