#include "qav-host/RememberedConnection.h"

#include "connection/PasswordKeyring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace qavhost {

namespace keyring = qavconnection::keyring;

namespace {

const QString Group = QStringLiteral("Connection");
const QString OldPasswordKey = QStringLiteral("password"); // kept here in the clear by older hosts
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Before the host writes its settings file: the file exists and only its
// owner may read it. QSettings replaces the file with one that keeps the old
// file's permissions, so they need setting only here.
bool makeOwnerOnly(const QString &path)
{
    QFile file(path);
    if (file.exists())
        return file.setPermissions(OwnerOnly);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly);
}

QString cannotWrite(const QString &path)
{
    return QStringLiteral("The connection could not be remembered in %1.").arg(QDir::toNativeSeparators(path));
}

} // namespace

QString defaultSettingsPath()
{
    // Where earlier hosts kept it too (an INI file on this system).
    return QSettings(QStringLiteral("Velquor"), QStringLiteral("qav-host")).fileName();
}

DesktopConnection rememberedConnection(const QString &settingsPath)
{
    DesktopConnection values;
    qav::ConnectionTarget &target = values.target;
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.beginGroup(Group);
    target.server = settings.value(QStringLiteral("server")).toString();
    target.database = settings.value(QStringLiteral("database")).toString();
    target.sqlUser = settings.value(QStringLiteral("sqlUser")).toString();
    target.imisUser = settings.value(QStringLiteral("imisUser")).toString();
    const bool haveKeyring = keyring::unavailableReason().isEmpty();
    if (settings.contains(OldPasswordKey)) {
        // Into the keyring if there is one; out of the file in any case.
        target.password = settings.value(OldPasswordKey).toString();
        values.rememberPassword = haveKeyring && keyring::storePassword(target.password);
        makeOwnerOnly(settingsPath);
        settings.remove(OldPasswordKey);
        settings.sync();
    } else if (haveKeyring) {
        if (const std::optional<QString> password = keyring::readPassword()) {
            target.password = *password;
            values.rememberPassword = true;
        }
    }
    return values;
}

QString rememberConnection(const DesktopConnection &values, const QString &settingsPath)
{
    if (!makeOwnerOnly(settingsPath))
        return cannotWrite(settingsPath);
    const qav::ConnectionTarget &target = values.target;
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.beginGroup(Group);
    settings.setValue(QStringLiteral("server"), target.server);
    settings.setValue(QStringLiteral("database"), target.database);
    settings.setValue(QStringLiteral("sqlUser"), target.sqlUser);
    settings.setValue(QStringLiteral("imisUser"), target.imisUser);
    settings.remove(OldPasswordKey);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return cannotWrite(settingsPath);

    const QString unavailable = keyring::unavailableReason();
    if (!unavailable.isEmpty())
        return values.rememberPassword ? unavailable : QString();
    QString error;
    if (values.rememberPassword ? keyring::storePassword(target.password, &error) : keyring::forgetPassword(&error))
        return {};
    return QStringLiteral("The keyring could not %1 the password: %2")
        .arg(values.rememberPassword ? QStringLiteral("remember") : QStringLiteral("forget"), error);
}

} // namespace qavhost
