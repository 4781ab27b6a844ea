#pragma once

#include "data/Connection.h"
#include "generated/qavcore_export.h"

#include <memory>

namespace qav {

// The embedded database: an SQLite file, reached with the server value
// "sqlite:" followed by the file's path. A small T-SQL layer lets the system's
// own statements and typical rules run unchanged (see TsqlDialect.h).
class QAVCORE_EXPORT SqliteBackend : public ConnectionBackend
{
public:
    SqliteBackend();
    ~SqliteBackend() override;

    // Opens an existing file (a missing file is a failed open, never created).
    void open(const ConnectionSettings &settings) override;
    bool isOpen() const override;
    void close() override;
    QList<ProviderMessage> openMessages() const override;
    void clearOpenMessages() override;
    QList<SqlResult> execute(const QString &statement) override;
    bool bindsParameters() const override { return true; }
    // Row sets keep their rows stored (StoredRows), each converted when read.
    QList<SqlResult> executeBound(const QString &statement, const QStringList &parameters,
                                  const RowDemand &demand) override;
    void reserveStatements(int count) override;
    QString expectedProductName() const override;
    sql::Dialect dialect() const override { return sql::Dialect::Sqlite; }
    void beginWatchedTransaction() override;
    bool watchedTransactionOpen() override;
    void endWatchedTransaction() noexcept override;
    bool keepsNothingWhileWatching() const override { return true; }

    // The connection's session number (@@spid): unique among the connections
    // open on the same file at one time, in this process or any other.
    int sessionId() const;

    // Makes a new, empty database file; fails when the file already exists.
    static void createDatabaseFile(const QString &path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qav
