#pragma once

#include "qav_export.h"

#include <QString>
#include <QWidget>

namespace qav {

// The contract between a hosted control and the iMIS client (its host). The
// host creates the control, calls XtenderInit and the other methods by name,
// and answers the six events, declared here in their fixed order. The events
// are synchronous: the host's handler runs inside the control's call (connect
// them directly), and GetValue's answer comes back in its by-reference Value.
class QAV_EXPORT HostedControl : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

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
    // Asks the host for one session value; the host's answer, or an empty text.
    QString sessionValue(const QString &fieldName)
    {
        QString value;
        emit GetValue(fieldName, value);
        return value;
    }
};

} // namespace qav
