#pragma once

#include "platform/Error.h"

#include <QString>

struct sqlite3;

// The errors of the embedded database, all with the source "SQLite".
namespace qav::sqlite {

[[nodiscard]] Error error(int code, const QString &description);
// The error that SQLite last reported on a connection.
[[nodiscard]] Error lastError(sqlite3 *db);
// A failed call of the system on a file: what was tried, and the system's
// words for `systemError` (an errno value).
[[nodiscard]] Error fileError(int code, const QString &what, int systemError);

} // namespace qav::sqlite
