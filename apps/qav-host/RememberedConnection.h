#pragma once

#include "data/Connection.h"

#include <QString>

namespace qavhost {

// What the connection dialog gives and the desktop host remembers: the
// target (without a level: the panel asks the host for LevelSystem), and
// whether the desktop's keyring keeps its password.
struct DesktopConnection
{
    qav::ConnectionTarget target;
    bool rememberPassword = false;
};

// The desktop host remembers its last connection: the server, database, SQL
// user and iMIS user in its settings file, which only its owner may read, and,
// when the user asks, the SQL password in the desktop's keyring. The password
// is never written to the file.

// The host's own settings file (under the user's configuration folder).
QString defaultSettingsPath();

// The remembered values, with the password from the keyring. A password that
// an older host left in the file in the clear moves to the keyring when there
// is one, and leaves the file in any case (it is still used for this session).
DesktopConnection rememberedConnection(const QString &settingsPath = defaultSettingsPath());

// Remembers these values; the keyring keeps the password when
// rememberPassword is set and forgets it otherwise. Returns what could not be
// remembered, empty when all was.
QString rememberConnection(const DesktopConnection &values, const QString &settingsPath = defaultSettingsPath());

} // namespace qavhost
