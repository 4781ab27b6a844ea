#include "data/Connection.h"

#include "data/OdbcBackend.h"
#include "data/SqliteBackend.h"
#include "platform/Error.h"

#include <QScopeGuard>

namespace qav {

namespace {
// The database client's number for an argument it cannot take.
constexpr int InvalidArgument = 3001;
// SQL Server's number for a statement that finds no transaction to end.
constexpr int NoTransaction = 3902;
const QString Source = QStringLiteral("QAV.Connection");
} // namespace

ConnectionBackend::~ConnectionBackend() = default;

QList<SqlResult> ConnectionBackend::executeBound(const QString &, const QStringList &, const RowDemand &)
{
    throw Error(InvalidArgument, QStringLiteral("This connection does not bind parameters."), Source);
}

void ConnectionBackend::beginWatchedTransaction()
{
    throw Error(InvalidArgument, QStringLiteral("This connection cannot watch a transaction."), Source);
}

// Answering false counts as ended, so a backend that overrides only the begin would lose its watch
// after the first statement.
bool ConnectionBackend::watchedTransactionOpen()
{
    return false;
}

Connection::Connection() = default;
Connection::~Connection() = default;

// Only the prefix is compared, in any letter case and without trimming: "SQLite:a.db" is embedded,
// " sqlite:a.db" is not.
bool Connection::isEmbedded(const QString &dataSource)
{
    return dataSource.startsWith(EmbeddedPrefix, Qt::CaseInsensitive);
}

// The old backend is closed and replaced before the new one opens, so when that open throws, the
// previous session is already gone. Opening during a watch marks it ended; outside a watch the
// flag stays as it was.
void Connection::open(const ConnectionSettings &settings)
{
    // A new session has no part of the watched transaction.
    m_watchEnded = m_watchEnded || m_watching;
    if (!m_backendFixed) {
        // The engine follows the server value of each open.
        if (m_backend)
            m_backend->close();
        if (isEmbedded(settings.target.server))
            m_backend = std::make_unique<SqliteBackend>();
        else
            m_backend = std::make_unique<OdbcBackend>();
    }
    m_backend->open(settings);
}

bool Connection::isOpen() const
{
    return m_backend && m_backend->isOpen();
}

// The watch itself stays on, so reopening does not make statements run again;
// endWatchedTransaction() must come first.
void Connection::close()
{
    m_watchEnded = m_watchEnded || m_watching;
    if (m_backend)
        m_backend->close();
}

QList<ProviderMessage> Connection::openMessages() const
{
    return m_backend ? m_backend->openMessages() : QList<ProviderMessage>{};
}

void Connection::clearOpenMessages()
{
    if (m_backend)
        m_backend->clearOpenMessages();
}

void Connection::requireUsable() const
{
    if (!isOpen())
        throw Error(errors::ConnectionClosed,
                    QStringLiteral("The connection cannot be used to perform this operation. "
                                   "It is either closed or invalid in this context."),
                    Source);
    if (m_watchEnded)
        throw Error(NoTransaction,
                    QStringLiteral("A statement before this one ended the transaction that was to be rolled back; "
                                   "nothing more runs until that run is over."),
                    Source);
}

void Connection::refuseNul(const QString &statement, const QStringList &parameters)
{
    // A NUL ends the text for the layers below that read it as a C string:
    // SQLite stops there, ODBC drivers may cut the statement short and run
    // what is left. No backend checks again: nothing reaches one with a NUL.
    const auto refuse = [](const QString &text) {
        if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
            throw Error(InvalidArgument,
                        QStringLiteral("The statement holds a NUL character (at character %1), which cannot be "
                                       "handed to the database.")
                            .arg(nul + 1),
                        Source);
    };
    refuse(statement);
    for (const QString &parameter : parameters)
        refuse(parameter);
}

// Runs from scope guards, possibly while a statement's error is unwinding, so an Error from the
// backend must not leave it. Once the watch has ended the backend is not asked again: the answer
// stays until the watch is over.
void Connection::lookAtWatch() noexcept
{
    if (!m_watching || m_watchEnded)
        return;
    try {
        m_watchEnded = !m_backend->watchedTransactionOpen();
    } catch (const Error &) {
        m_watchEnded = true; // what cannot be shown open counts as ended
    }
}

QList<SqlResult> Connection::execute(const QString &statement)
{
    requireUsable();
    refuseNul(statement);
    // Failed statements too: an error may have ended the transaction.
    const auto look = qScopeGuard([this] { lookAtWatch(); });
    return m_backend->execute(statement);
}

bool Connection::bindsParameters() const
{
    return m_backend && m_backend->bindsParameters();
}

QList<SqlResult> Connection::executeBound(const QString &statement, const QStringList &parameters,
                                          const RowDemand &demand)
{
    requireUsable();
    refuseNul(statement, parameters);
    const auto look = qScopeGuard([this] { lookAtWatch(); });
    return m_backend->executeBound(statement, parameters, demand);
}

void Connection::reserveStatements(int count)
{
    if (m_backend)
        m_backend->reserveStatements(count);
}

QString Connection::expectedProductName() const
{
    return m_backend ? m_backend->expectedProductName() : QString();
}

sql::Dialect Connection::dialect() const
{
    return m_backend ? m_backend->dialect() : sql::Dialect::SqlServer;
}

void Connection::beginWatchedTransaction()
{
    requireUsable();
    if (m_watching)
        throw Error(InvalidArgument, QStringLiteral("A transaction of this connection is watched already."), Source);
    m_backend->beginWatchedTransaction();
    m_watching = true;
    m_watchEnded = false;
}

bool Connection::watchKeepsNothing() const
{
    return m_backend && m_backend->keepsNothingWhileWatching();
}

// Does nothing without a watch, so a transaction begun otherwise is not rolled back here. The
// flags are cleared even when the connection has closed meanwhile, which makes it usable again
// after a new open.
void Connection::endWatchedTransaction() noexcept
{
    if (!m_watching)
        return;
    m_watching = false;
    m_watchEnded = false;
    if (m_backend && m_backend->isOpen())
        m_backend->endWatchedTransaction();
}

void Connection::setBackendForTesting(std::unique_ptr<ConnectionBackend> backend)
{
    m_backend = std::move(backend);
    // From here on open() neither closes nor replaces the backend, whatever the server value says.
    m_backendFixed = true;
}

} // namespace qav
