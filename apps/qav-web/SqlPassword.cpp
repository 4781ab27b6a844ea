#include "WebSettings.h"

#include "PasswordKeyring.h"
#include "SqlPassword.h"

namespace qavweb {

QString readSqlPassword()
{
    if (const std::optional<QString> password = qavconnection::takeSqlPasswordFromEnvironment())
        return *password;
    // A password that the desktop host remembered serves here too.
    if (!qavconnection::keyring::unavailableReason().isEmpty())
        return {};
    return qavconnection::keyring::readPassword().value_or(QString());
}

} // namespace qavweb
