#pragma once

#include "generated/qav_export.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace qav {

// The Tab-key handling that the hosted controls share. Each control moves the
// focus among its own child controls itself, in the order of their tab
// indexes, and keeps the Tab character out of them.
namespace tabkeys {

constexpr qint16 TabKeyCode = 9; // key code and character code of Tab
constexpr qint16 ShiftState = 1; // bits of the shift state
constexpr qint16 CtrlState = 2;
constexpr qint16 AltState = 4;

// The tab index that Tab (or, for a shift state of exactly Shift, Shift+Tab)
// moves to from the current one, among the tab indexes of the eligible
// children; none when the key does nothing. Wrapping happens only from the
// eligible child at the end of the direction of travel.
QAV_EXPORT std::optional<int> target(int current, const QList<int> &eligible, qint16 shift);

// Which children may take the focus from the Tab handling.
struct Eligibility
{
    bool textBoxesOnly = false; // the editor: text boxes only
    bool mustBeVisible = true;  // the editor does not look at visibility
};

// A child's tab index, kept on the widget; -1 for a widget without one.
QAV_EXPORT void setTabIndex(QWidget *child, int tabIndex);
QAV_EXPORT int tabIndex(const QWidget *child);

// Moves the focus as Tab or Shift+Tab asks, within the control.
QAV_EXPORT void moveFocus(QWidget *control, qint16 shift, const Eligibility &eligibility);

// Key preview: the control's key handlers see every key before the child that
// has the focus. The KeyPress handler gets the character code and may change
// it (0 swallows the key); the KeyUp handler gets the key code and the shift
// state. Watches the children that the control gains later too, but not the
// keys of windows of their own that its children open (a zoomed alert).
class QAV_EXPORT KeyPreview : public QObject
{
public:
    using KeyPress = std::function<void(qint16 &KeyAscii)>;
    using KeyUp = std::function<void(qint16 &KeyCode, qint16 &Shift)>;

    KeyPreview(QWidget *control, KeyPress keyPress, KeyUp keyUp);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);

    bool inControlWindow(QObject *watched) const;

    QWidget *m_control;
    KeyPress m_keyPress;
    KeyUp m_keyUp;
};

} // namespace tabkeys
} // namespace qav
