#include "hosting/TabKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace qav::tabkeys {

namespace {

const char *const TabIndexProperty = "TabIndex";

// No text box of the system holds this many characters, so a caret put there
// lands after the last one.
constexpr int CaretBeyondText = 10000;

bool isTextBox(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QTextEdit *>(widget);
}

// Text box, option button, command button, check box, list box, combo box.
bool isFocusKind(const QWidget *widget)
{
    return isTextBox(widget) || qobject_cast<const QRadioButton *>(widget) || qobject_cast<const QPushButton *>(widget)
           || qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QListView *>(widget)
           || qobject_cast<const QComboBox *>(widget);
}

bool isEligibleKind(const QWidget *widget, const Eligibility &eligibility)
{
    return eligibility.textBoxesOnly ? isTextBox(widget) : isFocusKind(widget);
}

bool isEligible(const QWidget *widget, const Eligibility &eligibility)
{
    // The control's own settings count, not those inherited from a container.
    return isEligibleKind(widget, eligibility) && !widget->testAttribute(Qt::WA_Disabled)
           && (!eligibility.mustBeVisible || !widget->isHidden());
}

// The child controls that carry a tab index, in the control's own order.
QList<QWidget *> tabChildren(QWidget *control)
{
    QList<QWidget *> children;
    for (QWidget *child : control->findChildren<QWidget *>()) {
        if (tabIndex(child) >= 0)
            children.append(child);
    }
    return children;
}

// The tab index of the child control that has the focus, or that holds the
// widget with the focus (a combo box's text, an item's button).
std::optional<int> currentTabIndex(QWidget *control)
{
    for (QWidget *w = control->window()->focusWidget(); w && w != control; w = w->parentWidget()) {
        if (tabIndex(w) >= 0)
            return tabIndex(w);
    }
    return std::nullopt;
}

void placeCaret(QWidget *textBox, int position)
{
    if (auto *line = qobject_cast<QLineEdit *>(textBox)) {
        line->setCursorPosition(std::min(position, int(line->text().size())));
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(textBox)) {
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(std::min(position, plain->document()->characterCount() - 1));
        plain->setTextCursor(cursor);
    } else if (auto *rich = qobject_cast<QTextEdit *>(textBox)) {
        QTextCursor cursor = rich->textCursor();
        cursor.setPosition(std::min(position, rich->document()->characterCount() - 1));
        rich->setTextCursor(cursor);
    }
}

// The key code of a key as the handlers know it; 0 for keys they never see.
qint16 keyCode(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return TabKeyCode;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    default: break;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return qint16(key);
    return 0;
}

qint16 shiftState(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    qint16 state = 0;
    // Shift+Tab comes as Backtab, with or without the Shift modifier.
    if (modifiers & Qt::ShiftModifier || event->key() == Qt::Key_Backtab)
        state |= ShiftState;
    if (modifiers & Qt::ControlModifier)
        state |= CtrlState;
    if (modifiers & Qt::AltModifier)
        state |= AltState;
    return state;
}

} // namespace

std::optional<int> target(int current, const QList<int> &eligible, qint16 shift)
{
    std::optional<int> first, next, previous;
    int last = 0;
    bool any = false;
    for (int t : eligible) {
        if (!first || t < *first)
            first = t;
        if (!any || t > last)
            last = t;
        any = true;
        if (t > current && (!next || t < *next))
            next = t;
        if (t < current && (!previous || t > *previous))
            previous = t;
    }
    if (shift == ShiftState)
        return first && current == *first ? std::optional<int>(last) : previous;
    return current == last ? first : next;
}

void setTabIndex(QWidget *child, int index)
{
    child->setProperty(TabIndexProperty, index);
}

int tabIndex(const QWidget *child)
{
    const QVariant value = child->property(TabIndexProperty);
    return value.isValid() ? value.toInt() : -1;
}

void moveFocus(QWidget *control, qint16 shift, const Eligibility &eligibility)
{
    const std::optional<int> current = currentTabIndex(control);
    if (!current)
        return; // no child of the control has the focus

    const QList<QWidget *> children = tabChildren(control);
    QList<int> eligible;
    for (const QWidget *child : children) {
        if (isEligible(child, eligibility))
            eligible.append(tabIndex(child));
    }
    const std::optional<int> chosen = target(*current, eligible, shift);
    if (!chosen)
        return;
    for (QWidget *child : children) {
        if (isEligibleKind(child, eligibility) && tabIndex(child) == *chosen) {
            if (isTextBox(child))
                placeCaret(child, CaretBeyondText);
            // Not as a Tab focus reason: that would select a line's whole text.
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

KeyPreview::KeyPreview(QWidget *control, KeyPress keyPress, KeyUp keyUp)
    : QObject(control),
      m_control(control),
      m_keyPress(std::move(keyPress)),
      m_keyUp(std::move(keyUp))
{
    watch(control);
}

void KeyPreview::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool KeyPreview::inControlWindow(QObject *watched) const
{
    return static_cast<QWidget *>(watched)->window() == m_control->window();
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && !inControlWindow(watched))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ChildAdded: watch(static_cast<QChildEvent *>(event)->child()); break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        qint16 character = 0;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            character = TabKeyCode;
        else if (key->text().size() == 1)
            character = qint16(key->text().at(0).unicode());
        if (character == 0)
            break;
        const qint16 given = character;
        m_keyPress(character);
        // A character the handler took away reaches no child; a Tab that
        // stays would move the focus the toolkit's own way.
        if (character == 0 || given == TabKeyCode)
            return true;
        break;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat())
            break;
        qint16 code = keyCode(key->key());
        if (code == 0)
            break;
        qint16 shift = shiftState(key);
        m_keyUp(code, shift);
        if (code == TabKeyCode)
            return true;
        break;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qav::tabkeys
