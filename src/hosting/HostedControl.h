#pragma once

#include "generated/qav_export.h"
#include "hosting/TabKeys.h"
#include "platform/Platform.h"
#include "platform/Procedure.h"

#include <QString>
#include <QWidget>

namespace qav {

class LibraryState;

// The contract between a hosted control and the iMIS client (its host). The
// host creates the control, calls XtenderInit and the other methods by name,
// and answers the six events, declared here in their fixed order. The events
// are synchronous: the host's handler runs inside the control's call (connect
// them directly), and GetValue's answer comes back in its by-reference Value.
//
// The base also holds what every control of the library does the same way:
// its procedures, its Tab keys and its access to the library's state. A
// control holds its children by plain pointer: it owns them (Qt parent), and
// no host deletes a child of a hosted control.
class QAV_EXPORT HostedControl : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE virtual void XtenderInit() = 0;
    Q_INVOKABLE virtual qint16 Test() { return 1; }

signals:
    void GetValue(const QString &FieldName, QString &Value);
    void SetValue(const QString &FieldName, const QString &Value);
    void Notify(const QString &NoticeName, const QString &Arg1, const QString &Arg2, const QString &Arg3,
                const QString &Arg4);
    void RegisterForNotice(const QString &NoticeName);
    void SetWindowTitle(const QString &WindowTitle);
    void CloseSelf();

protected:
    // The object name both names the widget and stands for the control in its
    // error reports ("in QAV.<object>.<procedure>").
    HostedControl(const QString &object, QWidget *parent);

    LibraryState &state() const { return m_state; }

    // The library's window-system services as the host has set them now.
    Platform &platform() const;
    // The same, asked anew at each use: what a child that outlives a change
    // of platform (an alert item) is given.
    PlatformSource platformSource() const;

    // Asks the host for one session value; the host's answer, or an empty text.
    QString sessionValue(const QString &fieldName);

    // A procedure of the control that reports its failures the library's
    // standard way (or passes them over) and skips its remaining steps once a
    // host has destroyed the control during a wait (a message box, a menu, a
    // pause).
    Procedure procedure(const QString &name, Procedure::OnError onError = Procedure::OnError::Report);

    // Key preview and Tab keys: the control moves the focus itself among the
    // children that carry a tab index (tabkeys::setTabIndex) and are of the
    // kinds the eligibility allows, and keeps the Tab character out of them.
    void installTabKeys(const tabkeys::Eligibility &eligibility);

private:
    void UserControl_KeyPress(qint16 &KeyAscii);
    void UserControl_KeyUp(qint16 &KeyCode, qint16 &Shift);

    LibraryState &m_state;
    const QString m_object;
    tabkeys::Eligibility m_tabEligibility;
};

} // namespace qav
