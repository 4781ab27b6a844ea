#pragma once

#include "data/Connection.h"
#include "generated/qavcore_export.h"

#include <memory>

namespace qav {

// Microsoft SQL Server (or any ODBC source) through the ODBC driver manager.
// The server value is the data source name; database, user, password and the
// application name go into the connection string.
class QAVCORE_EXPORT OdbcBackend : public ConnectionBackend
{
public:
    OdbcBackend();
    ~OdbcBackend() override;

    void open(const ConnectionSettings &settings) override;
    bool isOpen() const override;
    void close() override;
    QList<ProviderMessage> openMessages() const override;
    void clearOpenMessages() override;
    QList<SqlResult> execute(const QString &statement) override;
    bool bindsParameters() const override { return true; }
    // Every row is fetched, whatever the demand.
    QList<SqlResult> executeBound(const QString &statement, const QStringList &parameters,
                                  const RowDemand &demand) override;
    QString expectedProductName() const override;
    // On Microsoft SQL Server and on SQLite (as the tests reach it), told by
    // the driver's name of its server; any other server refuses to watch.
    void beginWatchedTransaction() override;
    bool watchedTransactionOpen() override;
    void endWatchedTransaction() noexcept override;

    // The connection string for these settings. Values holding a semicolon, a
    // brace or an equals sign are braced, so none can add attributes.
    static QString connectionString(const ConnectionSettings &settings);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qav
