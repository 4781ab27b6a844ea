/*
 * Ties a control to its thread's library state, guards its procedures and handles its Tab keys. A
 * key press comes through the preview to UserControl_KeyPress, which zeroes a Tab so that no child
 * receives it; the release then reaches UserControl_KeyUp, which moves the focus.
 */
#include "hosting/HostedControl.h"

#include "hosting/LibraryState.h"

namespace qav {

HostedControl::HostedControl(const QString &object, QWidget *parent)
    : QWidget(parent),
      m_state(LibraryState::current()),
      m_object(object)
{
    setObjectName(object);
}

Platform &HostedControl::platform() const
{
    return m_state.platform();
}

PlatformSource HostedControl::platformSource() const
{
    // The library's state lives as long as its thread, longer than any control.
    LibraryState *state = &m_state;
    // Captures the state, not the control, so the source still works once the control is
    // destroyed.
    return [state]() -> Platform & { return state->platform(); };
}

QString HostedControl::sessionValue(const QString &fieldName)
{
    QString value;
    // The handler writes into this local, so it must run before emit returns; with none connected,
    // value stays empty.
    emit GetValue(fieldName, value);
    return value;
}

Procedure HostedControl::procedure(const QString &name, Procedure::OnError onError)
{
    return guardedProcedure(this, m_state.database().reporter(), m_object, name, onError);
}

void HostedControl::installTabKeys(const tabkeys::Eligibility &eligibility)
{
    m_tabEligibility = eligibility;
    // No pointer is kept: the preview is the control's Qt child and is deleted with it.
    new tabkeys::KeyPreview(
        this, [this](qint16 &KeyAscii) { UserControl_KeyPress(KeyAscii); },
        [this](qint16 &KeyCode, qint16 &Shift) { UserControl_KeyUp(KeyCode, Shift); });
}

void HostedControl::UserControl_KeyPress(qint16 &KeyAscii)
{
    Procedure proc = procedure(QStringLiteral("UserControl_KeyPress"));
    proc.step(100, [&] {
        if (KeyAscii == tabkeys::TabKeyCode)
            KeyAscii = 0;
    });
}

void HostedControl::UserControl_KeyUp(qint16 &KeyCode, qint16 &Shift)
{
    Procedure proc = procedure(QStringLiteral("UserControl_KeyUp"));
    proc.step(100, [&] {
        if (KeyCode == tabkeys::TabKeyCode)
            tabkeys::moveFocus(this, Shift, m_tabEligibility);
    });
}

} // namespace qav
