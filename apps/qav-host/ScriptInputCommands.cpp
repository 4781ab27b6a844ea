// Script commands for the mouse and the keyboard on a control's child
// controls, as a person would use them.

#include "qav-host/InputEvents.h"
#include "qav-host/ScriptCommands.h"
#include "qav-host/ScriptRunner.h"

#include <QKeySequence>

namespace qavhost {

namespace {

// Clearing `ok` reports a word that names no button without failing, so that mouseGesture can try
// the same word as a modifier next.
Qt::MouseButton mouseButton(const QString &name, bool *ok)
{
    *ok = true;
    if (name.compare(u"left", Qt::CaseInsensitive) == 0)
        return Qt::LeftButton;
    if (name.compare(u"right", Qt::CaseInsensitive) == 0)
        return Qt::RightButton;
    if (name.compare(u"middle", Qt::CaseInsensitive) == 0)
        return Qt::MiddleButton;
    *ok = false;
    return Qt::NoButton;
}

Qt::KeyboardModifier modifier(const QString &name, bool *ok)
{
    *ok = true;
    if (name.compare(u"shift", Qt::CaseInsensitive) == 0)
        return Qt::ShiftModifier;
    if (name.compare(u"ctrl", Qt::CaseInsensitive) == 0)
        return Qt::ControlModifier;
    if (name.compare(u"alt", Qt::CaseInsensitive) == 0)
        return Qt::AltModifier;
    *ok = false;
    return Qt::NoModifier;
}

// Where and how the mouse acts: at the centre of the child control, or of a
// grid's cell, with the left button unless another is named.
struct MouseGesture
{
    QWidget *receiver = nullptr;
    QPoint position;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers;
};

// NAME PATH [cell:ROW,COL] [left|right|middle] [shift|ctrl|alt]...
MouseGesture mouseGesture(ScriptRunner &runner, const QStringList &a)
{
    // The words after PATH may come in any order: a later button replaces an earlier one, while
    // modifiers add up. `click form grid cell:2,3 right shift ctrl` right-clicks the centre of row
    // 2, column 3 with both modifiers held, and its six arguments are the most the table allows.
    MouseGesture gesture;
    gesture.receiver = &runner.child(a[0], a[1]);
    gesture.position = gesture.receiver->rect().center();
    for (int i = 2; i < a.size(); ++i) {
        bool ok = false;
        if (a[i].startsWith(u"cell:")) {
            // The receiver changes together with the position, because the cell's centre is given
            // in the coordinates of the grid's viewport, not of the grid. mid(5) drops "cell:" and
            // leaves "2,3" of cell:2,3.
            gesture.receiver = runner.gridCell(gesture.receiver, a[i].mid(5), &gesture.position);
            continue;
        }
        const Qt::MouseButton named = mouseButton(a[i], &ok);
        if (ok) {
            gesture.button = named;
            continue;
        }
        const Qt::KeyboardModifier mod = modifier(a[i], &ok);
        if (!ok)
            runner.fail(QStringLiteral("'%1' is neither a mouse button nor a modifier").arg(a[i]));
        gesture.modifiers |= mod;
    }
    return gesture;
}

// Sends the press alone, so a script can run other commands before its own `release`, which has to
// name the same button again if it is not the left one.
void press(ScriptRunner &runner, const QStringList &a)
{
    const MouseGesture g = mouseGesture(runner, a);
    input::mouse(g.receiver, input::MouseAction::Press, g.button, g.modifiers, g.position);
}

void release(ScriptRunner &runner, const QStringList &a)
{
    const MouseGesture g = mouseGesture(runner, a);
    input::mouse(g.receiver, input::MouseAction::Release, g.button, g.modifiers, g.position);
}

void click(ScriptRunner &runner, const QStringList &a)
{
    const MouseGesture g = mouseGesture(runner, a);
    input::mouse(g.receiver, input::MouseAction::Click, g.button, g.modifiers, g.position);
}

void doubleClick(ScriptRunner &runner, const QStringList &a)
{
    const MouseGesture g = mouseGesture(runner, a);
    input::mouse(g.receiver, input::MouseAction::DoubleClick, g.button, g.modifiers, g.position);
}

// focus NAME PATH
void focus(ScriptRunner &runner, const QStringList &a)
{
    QWidget &target = runner.child(a[0], a[1]);
    // In a window that is not active, setFocus takes effect only when the window becomes active,
    // so activation is asked for first. The child was looked up before that: a wrong path stops
    // the script with the window untouched.
    runner.site(a[0]).window()->activateWindow();
    target.setFocus(Qt::OtherFocusReason);
}

// key NAME KEY [PATH]: to the child control, or else to the one with the focus.
void key(ScriptRunner &runner, const QStringList &a)
{
    const QKeySequence sequence = QKeySequence::fromString(a[1], QKeySequence::PortableText);
    // Exactly one combination is accepted: "Ctrl+S" passes, "Ctrl+K, Ctrl+S" counts as two. The
    // count is tested first because an empty sequence has no element 0 to look at.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown || sequence[0].key() == 0)
        runner.fail(QStringLiteral("'%1' is not a key").arg(a[1]));
    QWidget *target = nullptr;
    if (a.size() > 2) {
        target = &runner.child(a[0], a[2]);
    } else {
        const ControlSite &site = runner.site(a[0]);
        // QWidget::focusWidget on the window gives the child that last took the focus there, even
        // while the window is inactive. A window where none has done so yields null, and the key
        // then goes to the control itself.
        target = site.window()->focusWidget() ? site.window()->focusWidget() : site.control();
    }
    const QKeyCombination combination = sequence[0];
    input::key(target, combination.key(), combination.keyboardModifiers());
}

// type NAME PATH TEXT
void type(ScriptRunner &runner, const QStringList &a)
{
    // The table demands exactly three arguments, so a text with blanks must be quoted to stay one
    // token. Quoted tokens are not expanded: a ${TMP} inside one is typed as it stands.
    input::type(&runner.child(a[0], a[1]), a[2]);
}

// execute checks these minimum and maximum counts before it calls a function, which is why the
// functions index a[0] and a[1] unchecked; arguments beyond the minimum need a size test of their
// own.
constexpr ScriptCommand Commands[] = {
    {"press", 2, 6, ScriptCommand::Words, press}, {"release", 2, 6, ScriptCommand::Words, release},
    {"click", 2, 6, ScriptCommand::Words, click}, {"dblclick", 2, 6, ScriptCommand::Words, doubleClick},
    {"focus", 2, 2, ScriptCommand::Words, focus}, {"key", 2, 3, ScriptCommand::Words, key},
    {"type", 3, 3, ScriptCommand::Words, type},
};

} // namespace

ScriptCommandTable inputCommands()
{
    return Commands;
}

} // namespace qavhost
