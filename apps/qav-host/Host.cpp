/*
 * Hosts controls in windows of their own and answers what they ask. createControl gets a control
 * from the factory and connects its signals to a new ControlSite, which answers from the shared
 * session values and writes each event to the trace. Notices go the other way, through
 * deliverNotice. A control's request to close is only queued, so whoever drives the host has to
 * call processPendingCloses once the control's call has returned.
 */
#include "qav-host/Host.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

ControlSite::ControlSite(Host &host, QString name, QWidget *window, QWidget *control)
    : QObject(&host),
      m_host(host),
      m_name(std::move(name)),
      m_window(window),
      m_control(control)
{
}

void ControlSite::onGetValue(const QString &fieldName, QString &value)
{
    value = m_host.sessionValue(fieldName);
    // The control gets the real password and only the trace gets the mask. An empty one is written
    // as it is, so the trace shows that none was set.
    const bool secret = fieldName == QLatin1String(qavconnection::PasswordKey) && !value.isEmpty();
    m_host.trace().write({{u"event"_s, u"GetValue"_s},
                          {u"control"_s, m_name},
                          {u"field"_s, fieldName},
                          {u"value"_s, secret ? QStringLiteral("********") : value}});
}

// Records the value without storing it, so this call does not change what a later GetValue
// answers.
void ControlSite::onSetValue(const QString &fieldName, const QString &value)
{
    m_host.trace().write(
        {{u"event"_s, u"SetValue"_s}, {u"control"_s, m_name}, {u"field"_s, fieldName}, {u"value"_s, value}});
}

void ControlSite::onNotify(const QString &noticeName, const QString &arg1, const QString &arg2, const QString &arg3,
                           const QString &arg4)
{
    m_host.trace().write({{u"event"_s, u"Notify"_s},
                          {u"control"_s, m_name},
                          {u"notice"_s, noticeName},
                          {u"args"_s, QJsonArray{arg1, arg2, arg3, arg4}}});
}

void ControlSite::onRegisterForNotice(const QString &noticeName)
{
    m_notices.insert(noticeName);
    m_host.trace().write({{u"event"_s, u"RegisterForNotice"_s}, {u"control"_s, m_name}, {u"notice"_s, noticeName}});
}

void ControlSite::onSetWindowTitle(const QString &windowTitle)
{
    if (m_window)
        m_window->setWindowTitle(windowTitle);
    m_host.trace().write({{u"event"_s, u"SetWindowTitle"_s}, {u"control"_s, m_name}, {u"title"_s, windowTitle}});
}

void ControlSite::onCloseSelf()
{
    m_host.trace().write({{u"event"_s, u"CloseSelf"_s}, {u"control"_s, m_name}});
    // The flag is set while destroyControl is at work. Without it the name would be queued again,
    // and the next processPendingCloses would destroy a control created under that name in the
    // meantime.
    if (!m_destroying)
        m_host.requestClose(this);
}

Host::Host(qav::ControlFactory &factory, Trace &trace) : m_factory(factory), m_trace(trace)
{
}

// The windows have no parent, so they must be deleted here, while the site map and the session
// still exist. controlNames() returns a copy of the keys, which lets destroyControl alter the map
// inside the loop.
Host::~Host()
{
    // Controls still open when the host ends are destroyed like any other.
    for (const QString &name : controlNames())
        destroyControl(name);
}

void Host::setSessionValue(const QString &key, const QString &value)
{
    m_session.insert(key, value);
    if (key == QLatin1String(qavconnection::PasswordKey))
        m_trace.setSecret(value);
}

bool Host::createControl(const QString &name, const QString &className, QString *error, Shown shown)
{
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QWidget *control = m_factory.createControl(className, window, error);
    if (!control) {
        delete window;
        return false;
    }
    auto *site = new ControlSite(*this, name, window, control);
    m_sites.insert(name, site);

    // The events are synchronous: the host answers inside the control's call.
    const auto direct = Qt::DirectConnection;
    // The control is known here only as a QWidget, so signals and slots are matched by their
    // signature text at run time, and the compiler does not notice a misspelt one.
    QObject::connect(control, SIGNAL(GetValue(QString, QString &)), site, SLOT(onGetValue(QString, QString &)), direct);
    QObject::connect(control, SIGNAL(SetValue(QString, QString)), site, SLOT(onSetValue(QString, QString)), direct);
    QObject::connect(control, SIGNAL(Notify(QString, QString, QString, QString, QString)), site,
                     SLOT(onNotify(QString, QString, QString, QString, QString)), direct);
    QObject::connect(control, SIGNAL(RegisterForNotice(QString)), site, SLOT(onRegisterForNotice(QString)), direct);
    QObject::connect(control, SIGNAL(SetWindowTitle(QString)), site, SLOT(onSetWindowTitle(QString)), direct);
    QObject::connect(control, SIGNAL(CloseSelf()), site, SLOT(onCloseSelf()), direct);

    window->resize(control->size());
    // A window that is shown has a native window, which a window system
    // without native child windows (offscreen) cannot dock or size anew.
    if (shown == Shown::Now)
        window->show();
    return true;
}

void Host::destroyControl(const QString &name)
{
    // The site leaves the map first, so deliverNotice no longer finds it during the destruction.
    // An unknown name gives null and ends here. The site is deleted after its window because the
    // control may still call into it.
    ControlSite *site = m_sites.take(name);
    if (!site)
        return;
    m_pendingCloses.removeAll(name);
    site->setDestroying();
    delete site->window(); // destroys the control, which may raise CloseSelf once more
    delete site;
}

void Host::deliverNotice(const QString &notice, const QStringList &args)
{
    for (ControlSite *site : m_sites) {
        if (!site->notices().contains(notice) || !site->control())
            continue;
        // value(i) gives an empty string past the end of the list: a list with just "101" arrives
        // as "101", "", "", "". Arguments after the fourth are not passed on.
        QMetaObject::invokeMethod(site->control(), "NotifyListener", Qt::DirectConnection, Q_ARG(QString, notice),
                                  Q_ARG(QString, args.value(0)), Q_ARG(QString, args.value(1)),
                                  Q_ARG(QString, args.value(2)), Q_ARG(QString, args.value(3)));
    }
}

void Host::requestClose(ControlSite *site)
{
    // The control asked from inside one of its own calls: close it once that
    // call has returned.
    if (m_destroyOnClose && !m_pendingCloses.contains(site->name()))
        m_pendingCloses.append(site->name());
}

void Host::processPendingCloses()
{
    // Destroying one control may lead another to ask for its own close, so the list is checked
    // anew on each pass.
    while (!m_pendingCloses.isEmpty())
        destroyControl(m_pendingCloses.takeFirst());
}

} // namespace qavhost
