#pragma once

#include "data/SqlValue.h"
#include "generated/qavcore_export.h"
#include "platform/SqlText.h"

#include <QList>
#include <QString>

#include <memory>

namespace qav {

// Where a connection goes and for whom: the host's server value (an ODBC data
// source name, or "sqlite:" and a file path for the embedded database), the
// database, the SQL login and its password (kept in memory only), the iMIS
// user from whom the current login is derived, and the user's system level
// for the version check. Every program reaches the database with one.
struct ConnectionTarget
{
    QString server;
    QString database;
    QString sqlUser;
    QString password;
    QString imisUser;
    qint32 level = 0;
};

// What a connection is opened with: the target, the application name that the
// server records, and the time-outs.
struct ConnectionSettings
{
    ConnectionTarget target;
    QString applicationName;
    int loginTimeoutSeconds = 30;
    int commandTimeoutSeconds = 0; // 0: statements run without a time limit
};

// A message that the driver returned with a successful open. SQL Server
// drivers return informational ones (changed database context, changed
// language) with every login; those carry the number 0.
struct ProviderMessage
{
    qint64 number = 0;
    QString description;
};

// One database engine behind the connection.
class QAVCORE_EXPORT ConnectionBackend
{
public:
    virtual ~ConnectionBackend();

    // Throws Error with the driver's description when the open fails.
    virtual void open(const ConnectionSettings &settings) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual QList<ProviderMessage> openMessages() const = 0;
    virtual void clearOpenMessages() = 0;

    // Runs a statement text (the embedded engine: several statements in
    // order) and returns every result it produced, each fetched whole.
    // Throws Error with the server's description when the statement fails.
    // An empty text is an error, as ODBC refuses it; a text of blanks or
    // comments only runs and gives no result. The Connection hands on no
    // text, and no bound value, that holds a NUL character.
    virtual QList<SqlResult> execute(const QString &statement) = 0;

    // Whether executeBound() binds parameters; without it the callers spell
    // the values into the text as literals.
    virtual bool bindsParameters() const { return false; }
    // As execute(), for a text whose parameter markers (sql::parameterMarker,
    // numbered in order from 1) each take the text at that position, bound as
    // a character string of the kind a '...' literal gives. The row sets need
    // hold only the rows that `demand` names (a default demand: every row); a
    // backend may keep more.
    virtual QList<SqlResult> executeBound(const QString &statement, const QStringList &parameters,
                                          const RowDemand &demand);
    // Keeps the prepared statements of at least this many texts, so that a
    // caller running that many texts in turn finds each one prepared.
    virtual void reserveStatements(int count) { Q_UNUSED(count); }

    // The product name that the server of this backend reports about itself
    // ("Microsoft SQL Server" through ODBC, "SQLite" for the embedded engine).
    virtual QString expectedProductName() const = 0;

    // Whose rules read the statement texts: what is a comment, a literal or a
    // quoted name there.
    virtual sql::Dialect dialect() const { return sql::Dialect::SqlServer; }

    // The transaction of a rolled-back run (RolledBackRun.h). Begins a
    // transaction and marks it; throws Error when none can begin, or when
    // this server gives no way to tell one transaction from the next.
    virtual void beginWatchedTransaction();
    // Whether the transaction that beginWatchedTransaction began is still the
    // open one: false once anything committed, rolled back or ended it, even
    // when a new one has begun since. Throws Error when it cannot tell.
    virtual bool watchedTransactionOpen();
    // Rolls back whatever transaction is open and stops watching.
    virtual void endWatchedTransaction() noexcept {}
    // True when this backend, while it watches, turns every commit into a
    // rollback and runs no statement once the transaction has ended: nothing
    // of a watched run can then be kept.
    virtual bool keepsNothingWhileWatching() const { return false; }
};

// The connection object of the system: created closed, opened and closed any
// number of times, never replaced. Each open chooses the backend from the
// server value: "sqlite:" and a path selects the embedded engine, anything else
// is an ODBC data source name.
class QAVCORE_EXPORT Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    static constexpr QLatin1StringView EmbeddedPrefix{"sqlite:"};
    static bool isEmbedded(const QString &dataSource);

    void open(const ConnectionSettings &settings);
    bool isOpen() const;
    void close();
    QList<ProviderMessage> openMessages() const;
    void clearOpenMessages();
    // Runs a statement on the backend; a text holding a NUL character is
    // refused here, for every backend, before one sees it.
    QList<SqlResult> execute(const QString &statement);
    bool bindsParameters() const;
    // With a demand, only the rows it names need be readable
    // (ConnectionBackend::executeBound).
    QList<SqlResult> executeBound(const QString &statement, const QStringList &parameters,
                                  const RowDemand &demand = {});
    void reserveStatements(int count);
    QString expectedProductName() const;
    // SQL Server's rules until a backend is chosen: the stricter reading.
    sql::Dialect dialect() const;

    // The transaction of a rolled-back run; use RolledBackRun, which pairs
    // them. While it is watched, every statement is followed by a look at
    // whether it is still open; once it is not, every statement is refused
    // until the watch ends, so that nothing more runs outside it.
    void beginWatchedTransaction();
    bool watchedTransactionIntact() const { return !m_watchEnded; }
    bool watchKeepsNothing() const;
    void endWatchedTransaction() noexcept;

    // Tests and tools put a backend of their own in place.
    void setBackendForTesting(std::unique_ptr<ConnectionBackend> backend);

private:
    // Throws when the connection is closed or the watched transaction has
    // ended.
    void requireUsable() const;
    // Throws when the statement or a bound value holds a NUL character.
    static void refuseNul(const QString &statement, const QStringList &parameters = {});
    // After each statement of a watch: notes whether the transaction ended.
    void lookAtWatch() noexcept;

    std::unique_ptr<ConnectionBackend> m_backend;
    bool m_backendFixed = false;
    bool m_watching = false;
    bool m_watchEnded = false;
};

} // namespace qav
