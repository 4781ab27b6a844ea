#pragma once

#include "connection/SessionValues.h"
#include "platform/ControlFactory.h"
#include "qav-host/Trace.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

namespace qavhost {

class Host;

// One hosted control as the host holds it: the window that carries it, the
// control, the script's name for it and the notices it registered for.
class ControlSite : public QObject
{
    Q_OBJECT

public:
    ControlSite(Host &host, QString name, QWidget *window, QWidget *control);

    const QString &name() const { return m_name; }
    QWidget *window() const { return m_window; }
    QWidget *control() const { return m_control; }
    const QSet<QString> &notices() const { return m_notices; }
    void setDestroying() { m_destroying = true; }

public slots:
    void onGetValue(const QString &fieldName, QString &value);
    void onSetValue(const QString &fieldName, const QString &value);
    void onNotify(const QString &noticeName, const QString &arg1, const QString &arg2, const QString &arg3,
                  const QString &arg4);
    void onRegisterForNotice(const QString &noticeName);
    void onSetWindowTitle(const QString &windowTitle);
    void onCloseSelf();

private:
    Host &m_host;
    QString m_name;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
    QSet<QString> m_notices;
    bool m_destroying = false;
};

// The stand-in for the iMIS client: session values, windows with their titles,
// notices delivered to the controls that registered for them, and closing a
// control when it asks. Everything the controls do to it goes into the trace.
class Host : public QObject
{
    Q_OBJECT

public:
    Host(qav::ControlFactory &factory, Trace &trace);
    ~Host() override;

    Trace &trace() { return m_trace; }

    void setSessionValue(const QString &key, const QString &value);
    QString sessionValue(const QString &key) const { return m_session.value(key); }
    const QMap<QString, QString> &sessionValues() const { return m_session; }

    // Whether the control's window shows as soon as it is made, or when the
    // caller has placed it (docked it, sized it) and shows it.
    enum class Shown { Now, ByCaller };

    // Creates a control of a class in a window of its own, under a name;
    // returns false with the reason when the plug-in refuses the class.
    bool createControl(const QString &name, const QString &className, QString *error, Shown shown = Shown::Now);
    ControlSite *site(const QString &name) const { return m_sites.value(name); }
    QStringList controlNames() const { return m_sites.keys(); }
    void destroyControl(const QString &name);

    // Delivers a notice to every control that registered for it.
    void deliverNotice(const QString &notice, const QStringList &args);

    // Destroys the controls whose CloseSelf is still pending.
    void processPendingCloses();

    // Whether CloseSelf destroys the control (as soon as its call has
    // returned) or the host keeps it until it destroys it on its own.
    void setDestroyOnClose(bool destroy) { m_destroyOnClose = destroy; }

private:
    friend class ControlSite;
    void requestClose(ControlSite *site);

    qav::ControlFactory &m_factory;
    Trace &m_trace;
    QMap<QString, QString> m_session;
    QMap<QString, ControlSite *> m_sites;
    QStringList m_pendingCloses;
    bool m_destroyOnClose = true;
};

} // namespace qavhost
