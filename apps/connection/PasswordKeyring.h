#pragma once

#include <QString>

#include <optional>

namespace qavconnection::keyring {

// The desktop's secret service (GNOME Keyring, KWallet, ...), reached through
// QtKeychain: where the desktop host keeps the one SQL password that the user
// asked it to remember. Each call waits for the service's answer and lets
// events run meanwhile (the service may ask the user to unlock the keyring).
// Errors name what failed, never the password.

// Why no password can be remembered on this desktop; empty when a secret
// service is there to keep it.
QString unavailableReason();

// The remembered password; nothing when none is remembered or it cannot be
// read (then *error says why).
std::optional<QString> readPassword(QString *error = nullptr);

bool storePassword(const QString &password, QString *error = nullptr);

// Forgets the remembered password; true also when there was none.
bool forgetPassword(QString *error = nullptr);

} // namespace qavconnection::keyring
