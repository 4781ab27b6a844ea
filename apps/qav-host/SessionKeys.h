#pragma once

namespace qavhost {

// The session value that holds the SQL password: never taken from the command
// line, never traced.
inline constexpr char PasswordKey[] = "lvSession.SQLUserPassword";

} // namespace qavhost
