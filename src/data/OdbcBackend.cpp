#include "OdbcBackend.h"

#include "Error.h"

// Placeholder until the embedded engine lands.
namespace qav {
struct OdbcBackend::Impl {};
OdbcBackend::OdbcBackend() = default;
OdbcBackend::~OdbcBackend() = default;
void OdbcBackend::open(const ConnectionSettings &) { throw Error(1, QStringLiteral("not built yet"), QStringLiteral("Microsoft SQL Server")); }
bool OdbcBackend::isOpen() const { return false; }
void OdbcBackend::close() {}
QList<ProviderMessage> OdbcBackend::openMessages() const { return {}; }
void OdbcBackend::clearOpenMessages() {}
QList<SqlResult> OdbcBackend::execute(const QString &) { throw Error(1, QStringLiteral("not built yet"), QStringLiteral("Microsoft SQL Server")); }
QString OdbcBackend::expectedProductName() const { return QStringLiteral("Microsoft SQL Server"); }
QString OdbcBackend::connectionString(const ConnectionSettings &) { return {}; }
} // namespace qav

