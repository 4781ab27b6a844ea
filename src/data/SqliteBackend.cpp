#include "SqliteBackend.h"

#include "Error.h"

// Placeholder until the embedded engine lands.
namespace qav {
struct SqliteBackend::Impl {};
SqliteBackend::SqliteBackend() = default;
SqliteBackend::~SqliteBackend() = default;
void SqliteBackend::open(const ConnectionSettings &) { throw Error(1, QStringLiteral("not built yet"), QStringLiteral("SQLite")); }
bool SqliteBackend::isOpen() const { return false; }
void SqliteBackend::close() {}
QList<ProviderMessage> SqliteBackend::openMessages() const { return {}; }
void SqliteBackend::clearOpenMessages() {}
QList<SqlResult> SqliteBackend::execute(const QString &) { throw Error(1, QStringLiteral("not built yet"), QStringLiteral("SQLite")); }
QString SqliteBackend::expectedProductName() const { return QStringLiteral("SQLite"); }
int SqliteBackend::sessionId() const { return 0; }
void SqliteBackend::createDatabaseFile(const QString &) {}
} // namespace qav
