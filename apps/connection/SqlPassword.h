#pragma once

#include <QString>

#include <optional>

namespace qavconnection {

// The environment variable through which a user gives our programs the SQL
// password, so that it never stands on a command line.
inline constexpr char SqlPasswordVariable[] = "QAV_SQL_PASSWORD";

// The password from SqlPasswordVariable, which is removed from the
// environment so that no program started later inherits it; nothing when the
// variable was not set.
std::optional<QString> takeSqlPasswordFromEnvironment();

} // namespace qavconnection
