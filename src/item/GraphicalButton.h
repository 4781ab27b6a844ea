#pragma once

#include <QPushButton>

namespace qav {

// A push button whose face shows its background colour exactly, whatever the
// style: styles such as Fusion shade the palette's button colour into a
// gradient and native ones ignore it, while the alert item's buttons signal
// their state by that colour. The face is filled with the colour of the
// background role, framed with a plain three-dimensional edge, and the style
// draws the caption and the focus.
//
// Without Q_OBJECT on purpose: to hosts and dumps it is a QPushButton.
class GraphicalButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qav
