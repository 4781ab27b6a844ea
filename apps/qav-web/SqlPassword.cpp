#include "WebSettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace qavweb {

namespace {

// The desktop host's entry (service "qav-host", key "SQL password"), so that
// a password remembered there serves here too.
const QString KeyringService = QStringLiteral("qav-host");
const QString KeyringKey = QStringLiteral("SQL password");

bool secretServiceRuns()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface *names = bus.interface();
    return names->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
           || names->activatableServiceNames().value().contains(QStringLiteral("org.freedesktop.secrets"));
}

QString keyringPassword()
{
    if (!secretServiceRuns())
        return {};
    auto *job = new QKeychain::ReadPasswordJob(KeyringService);
    job->setKey(KeyringKey);
    QEventLoop loop;
    QString password;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finished) {
        if (finished->error() == QKeychain::NoError)
            password = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        loop.quit();
    });
    job->start();
    loop.exec();
    return password;
}

} // namespace

QString readSqlPassword()
{
    if (qEnvironmentVariableIsSet("QAV_SQL_PASSWORD")) {
        const QString password = qEnvironmentVariable("QAV_SQL_PASSWORD");
        // Nothing the service starts needs it.
        qunsetenv("QAV_SQL_PASSWORD");
        return password;
    }
    return keyringPassword();
}

} // namespace qavweb
