#include "SqlPassword.h"

namespace qavconnection {

std::optional<QString> takeSqlPasswordFromEnvironment()
{
    if (!qEnvironmentVariableIsSet(SqlPasswordVariable))
        return std::nullopt;
    const QString password = qEnvironmentVariable(SqlPasswordVariable);
    qunsetenv(SqlPasswordVariable);
    return password;
}

} // namespace qavconnection
