/*
 * Turns a script's mouse and keyboard actions into Qt events and delivers each with
 * QApplication::sendEvent, so its handlers have run before the next one goes out. Mouse actions
 * pass through sendMouse, which keeps heldButtons up to date from one call to the next; keys and
 * typed text pass through sendKey, or through commitText where no key fits. A handler may destroy
 * the receiver, so sequences of several events watch it with a QPointer and stop once it is gone.
 */
#include "qav-host/InputEvents.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace qavhost::input {

namespace {

// The buttons held down between a press and its release.
Qt::MouseButtons heldButtons;

// Whether a click gives this widget the focus, its focus proxy considered.
bool takesClickFocus(const QWidget *widget)
{
    const QWidget *proxy = widget;
    while (proxy->focusProxy())
        proxy = proxy->focusProxy();
    // Both ends must accept clicks: a widget with StrongFocus whose last proxy has NoFocus is
    // passed over.
    return (widget->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus
           && (proxy->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus;
}

// The first widget from the receiver outwards that a click gives the focus,
// up to the window; none past one that has the focus already.
void giveClickFocus(QWidget *receiver, QPoint position)
{
    for (QWidget *widget = receiver; widget; widget = widget->parentWidget()) {
        if (widget->isEnabled() && widget->rect().contains(position) && takesClickFocus(widget)) {
            widget->setFocus(Qt::MouseFocusReason);
            return;
        }
        // Tested after the focus check, so the window itself can still take the focus. The walk
        // must end here, as a window's pos() is not relative to a parent widget.
        if (widget->isWindow() || widget->hasFocus())
            return;
        // Into the parent's coordinates: (5, 5) in a child at (10, 20) becomes (15, 25).
        position += widget->pos();
    }
}

void sendMouse(QWidget *receiver, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
               QPoint position)
{
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // Updated before the event is built, since Qt's buttons() includes the button on a press
        // and leaves it out on a release.
        heldButtons |= button;
        giveClickFocus(receiver, position);
    } else {
        heldButtons &= ~button;
    }
    QMouseEvent event(type, QPointF(position), QPointF(receiver->mapToGlobal(position)), button, heldButtons,
                      modifiers);
    QApplication::sendEvent(receiver, &event);
}

// What a key types without a modifier other than Shift.
QString keyText(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QStringLiteral("\t");
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    default: break;
    }
    // Keys outside Latin-1, such as F1 or the arrows, type no text.
    if (key < Qt::Key_Space || key > Qt::Key_ydiaeresis)
        return {};
    const QChar character{char16_t(key)};
    // Qt's letter key codes are the capitals, so Key_A gives "a", and "A" with Shift.
    return QString(modifiers & Qt::ShiftModifier ? character : character.toLower());
}

void sendKey(QWidget *receiver, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent event(type, key, modifiers, text);
    QApplication::sendEvent(receiver, &event);
}

struct ModifierKey
{
    Qt::KeyboardModifier modifier;
    Qt::Key key;
};
constexpr ModifierKey ModifierKeys[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                        {Qt::ControlModifier, Qt::Key_Control},
                                        {Qt::AltModifier, Qt::Key_Alt},
                                        {Qt::MetaModifier, Qt::Key_Meta}};

// The key (and text) that types one character; Key_unknown when no key of a
// Latin keyboard does.
Qt::Key keyForCharacter(QChar character)
{
    if (character.unicode() < 0x20 || character.unicode() > 0xff)
        return Qt::Key_unknown;
    // Latin letters map to the key of their capital, "a" to Key_A. The capital of "ÿ" is U+0178,
    // beyond 0xff, so it keeps its own code, 0xff.
    return Qt::Key(character.toUpper().unicode() > 0xff ? character.unicode() : character.toUpper().unicode());
}

// Sends no Shift, even for a capital: "a" and "A" both go as Key_A, and the text alone carries the
// case.
void typeKey(QWidget *receiver, int key, const QString &text)
{
    QPointer<QWidget> guard(receiver);
    sendKey(receiver, QEvent::KeyPress, key, Qt::NoModifier, text);
    if (guard) // a Return may close what it was typed into
        sendKey(receiver, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

void commitText(QWidget *receiver, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(receiver, &event);
}

} // namespace

void mouse(QWidget *receiver, MouseAction action, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
           QPoint position)
{
    switch (action) {
    case MouseAction::Press: sendMouse(receiver, QEvent::MouseButtonPress, button, modifiers, position); break;
    case MouseAction::Release: sendMouse(receiver, QEvent::MouseButtonRelease, button, modifiers, position); break;
    // When the press destroys the receiver no release can be sent, so the button is cleared by
    // hand; otherwise later events would still report it as down.
    case MouseAction::Click: {
        QPointer<QWidget> guard(receiver);
        sendMouse(receiver, QEvent::MouseButtonPress, button, modifiers, position);
        if (guard)
            sendMouse(receiver, QEvent::MouseButtonRelease, button, modifiers, position);
        else
            heldButtons &= ~button;
        break;
    }
    // Leaves the button in heldButtons until a Release of it follows.
    case MouseAction::DoubleClick: sendMouse(receiver, QEvent::MouseButtonDblClick, button, modifiers, position); break;
    }
}

void key(QWidget *receiver, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QPointer<QWidget> guard(receiver);
    // Each modifier event carries the state from just before it: for Ctrl+Shift, Shift goes down
    // with none, Control with Shift, and Control comes up with both.
    Qt::KeyboardModifiers held;
    for (const ModifierKey &modifier : ModifierKeys) {
        if (modifiers & modifier.modifier) {
            sendKey(receiver, QEvent::KeyPress, modifier.key, held, QString());
            held |= modifier.modifier;
        }
    }
    const QString text = keyText(key, modifiers);
    if (guard)
        sendKey(receiver, QEvent::KeyPress, key, modifiers, text);
    if (guard)
        sendKey(receiver, QEvent::KeyRelease, key, modifiers, text);
    for (auto it = std::rbegin(ModifierKeys); it != std::rend(ModifierKeys) && guard; ++it) {
        if (modifiers & it->modifier) {
            sendKey(receiver, QEvent::KeyRelease, it->key, held, QString());
            held &= ~it->modifier;
        }
    }
}

void type(QWidget *receiver, const QString &text)
{
    QPointer<QWidget> guard(receiver);
    for (qsizetype i = 0; i < text.size() && guard; ++i) {
        const QChar character = text.at(i);
        if (character == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue; // one Return for a Windows line break
        if (character == u'\n' || character == u'\r') {
            typeKey(receiver, Qt::Key_Return, QStringLiteral("\r"));
        } else if (character == u'\t') {
            typeKey(receiver, Qt::Key_Tab, QStringLiteral("\t"));
        } else if (character.isHighSurrogate() && i + 1 < text.size()) {
            // A surrogate pair is one character in two QChars, so both go in a single commit and
            // the index skips the second.
            commitText(receiver, text.mid(i, 2));
            ++i;
        } else if (keyForCharacter(character) == Qt::Key_unknown) {
            commitText(receiver, QString(character));
        } else {
            typeKey(receiver, keyForCharacter(character), QString(character));
        }
    }
}

} // namespace qavhost::input
