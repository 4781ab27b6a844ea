/*
 * Turns SQLite codes and errno values into Error objects, with error() alone naming the source.
 */
#include "data/SqliteError.h"

#include <sqlite3.h>

#include <cstring>

namespace qav::sqlite {

Error error(int code, const QString &description)
{
    return Error(code, description, QStringLiteral("SQLite"));
}

Error lastError(sqlite3 *db)
{
    // Must run before another call on `db` replaces the code and message.
    return error(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

Error fileError(int code, const QString &what, int systemError)
{
    return error(code, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(systemError)));
}

} // namespace qav::sqlite
