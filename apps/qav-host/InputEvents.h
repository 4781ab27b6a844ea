#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace qavhost::input {

// Mouse and keyboard input for scripts, sent to a widget as the window system
// would deliver it, without a test library.

enum class MouseAction { Press, Release, Click, DoubleClick };

// A press gives the focus as a click of the user does; DoubleClick is the
// double-click event alone.
void mouse(QWidget *receiver, MouseAction action, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
           QPoint position);

// Presses and releases a key with its modifiers (each modifier key pressed
// before and released after it), with the text that the key types.
void key(QWidget *receiver, Qt::Key key, Qt::KeyboardModifiers modifiers);

// Types a text: every character as the key press and release that types it
// ("\n" and "\r\n" as Return, "\t" as Tab); a character that no key of a
// Latin keyboard types goes in as the text an input method commits.
void type(QWidget *receiver, const QString &text);

} // namespace qavhost::input
