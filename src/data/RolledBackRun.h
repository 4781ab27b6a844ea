#pragma once

#include "data/Connection.h"
#include "generated/qavcore_export.h"

namespace qav {

// A run of statements whose every change is undone: it begins a transaction
// on the connection, and after each statement the connection looks whether
// that same transaction is still open; at the end it is rolled back. A
// statement that ends it (a commit, a rollback, an end, a new begin, itself
// or inside a procedure; or a lost connection) ends the run: every statement
// after it is refused, and intact() tells. What that statement committed may
// have been kept, unless keptNothing() says the database refused it.
//
// How each backend tells: the embedded database counts every end of a
// transaction as it happens, turns a commit into a rollback and refuses the
// statements after it, even within one text. Through ODBC the look comes
// after each text: on SQL Server by a lock that only the watched transaction
// holds, on SQLite by a savepoint that only it holds.
class QAVCORE_EXPORT RolledBackRun
{
public:
    // Begins; throws Error when it cannot (see
    // ConnectionBackend::beginWatchedTransaction).
    explicit RolledBackRun(Connection &connection);
    ~RolledBackRun();
    RolledBackRun(const RolledBackRun &) = delete;
    RolledBackRun &operator=(const RolledBackRun &) = delete;

    // No statement of the run has ended its transaction.
    bool intact() const;
    // The transaction ended, but the database refused the commit and every
    // statement after it: nothing of the run was kept.
    bool keptNothing() const;
    // Rolls back now rather than at the end; afterwards statements run as
    // usual. Safe to call twice.
    void rollBack() noexcept;

private:
    Connection &m_connection;
    bool m_open = true;
    bool m_intact = true;
};

} // namespace qav
