#include "connection/PasswordKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include <functional>

namespace qavconnection::keyring {

namespace {

const QString Service = QStringLiteral("qav-host");
const QString Key = QStringLiteral("SQL password");

// The bus names under which QtKeychain finds a secret service: the desktop
// standard one (GNOME Keyring, KeePassXC, recent KWallet) and KWallet's own.
const QStringList SecretServices = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5"),
                                    QStringLiteral("org.kde.kwalletd6")};

// Starts the job and waits for it; returns its error (NoError on success) and
// hands a finished job to `done`. The job deletes itself once it has finished,
// also when the wait ends before (the application is quitting).
QKeychain::Error run(QKeychain::Job *job, QString *error, const std::function<void(QKeychain::Job &)> &done = {})
{
    QEventLoop loop;
    bool finished = false;
    QKeychain::Error result = QKeychain::OtherError;
    QString message = QStringLiteral("The secret service did not answer.");
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finishedJob) {
        finished = true;
        result = finishedJob->error();
        message = finishedJob->errorString();
        if (result == QKeychain::NoError && done)
            done(*finishedJob);
        loop.quit();
    });
    job->start();
    if (!finished)
        loop.exec();
    if (result != QKeychain::NoError && result != QKeychain::EntryNotFound && error)
        *error = message;
    return result;
}

} // namespace

QString unavailableReason()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("The password cannot be remembered: this desktop has no session bus, so no secret "
                              "service (such as GNOME Keyring or KWallet) can keep it.");
    QDBusConnectionInterface *names = bus.interface();
    const QStringList activatable = names->activatableServiceNames();
    for (const QString &name : SecretServices) {
        if (names->isServiceRegistered(name) || activatable.contains(name))
            return {};
    }
    return QStringLiteral("The password cannot be remembered: no secret service (such as GNOME Keyring or "
                          "KWallet) runs on this desktop.");
}

std::optional<QString> readPassword(QString *error)
{
    auto *job = new QKeychain::ReadPasswordJob(Service);
    job->setKey(Key);
    std::optional<QString> password;
    run(job, error, [&password](QKeychain::Job &finished) {
        password = static_cast<QKeychain::ReadPasswordJob &>(finished).textData();
    });
    return password;
}

bool storePassword(const QString &password, QString *error)
{
    auto *job = new QKeychain::WritePasswordJob(Service);
    job->setKey(Key);
    job->setTextData(password);
    return run(job, error) == QKeychain::NoError;
}

bool forgetPassword(QString *error)
{
    auto *job = new QKeychain::DeletePasswordJob(Service);
    job->setKey(Key);
    const QKeychain::Error result = run(job, error);
    return result == QKeychain::NoError || result == QKeychain::EntryNotFound;
}

} // namespace qavconnection::keyring
