#pragma once

#include "data/SqliteSessionNumber.h"
#include "data/SqliteTextCache.h"
#include "platform/Error.h"

#include <QString>

#include <atomic>
#include <mutex>

struct sqlite3;

namespace qav {

// One open connection to an embedded database file, with what SQL Server
// keeps for a session: its number (@@spid), SET NOCOUNT, its own view of the
// catalogue, the texts it prepared and the transaction of a rolled-back run.
// Another connection of the process may end it ("kill"): one in use finishes
// its statement first and closes then.
class SqliteSession
{
public:
    SqliteSession() = default;
    ~SqliteSession() { close(); }
    SqliteSession(const SqliteSession &) = delete;
    SqliteSession &operator=(const SqliteSession &) = delete;

    // Opens the existing file that a server value ("sqlite:" and its path)
    // names; a missing file is a failed open, never created.
    void open(const QString &dataSource);
    void close();
    bool isOpen() const { return m_open.load() && !m_killed.load(); }
    int sessionId() const { return isOpen() ? m_sessionId : 0; }

    // Marks the connection as in use for the length of one text, so that a
    // kill from elsewhere leaves the handle to the end of the statement;
    // beginUse throws when the connection is closed.
    void beginUse();
    void endUse();
    // Throws when another connection ended this one while its text ran.
    void refuseWhenKilled() const;

    sqlite3 *db() const { return m_db; }
    SqliteTextCache &texts() { return m_texts; }
    bool nocount() const { return m_nocount; }
    void setNocount(bool nocount) { m_nocount = nocount; }
    // Makes the view sysobjects fit the tables and procedures of the file.
    void ensureSysobjects();
    // Whether a commit waits for the disk.
    void setFullSync(bool full);
    // Ends the connection of this process that `session` numbers on the same
    // file; throws SQL Server's errors for this session or an unknown one.
    void kill(qint64 session);
    // The error SQLite last reported on the connection; a commit that the
    // watch turned into a rollback is told in the words of a rolled-back run.
    [[nodiscard]] Error lastError() const;

    // The transaction of a rolled-back run (ConnectionBackend): every end of
    // a transaction is noted (the hooks, and a statement that leaves none
    // open), and a commit is turned into a rollback.
    void beginWatch();
    bool watchOpen() const;
    void endWatch() noexcept;
    // Throws when the watched transaction has ended: nothing runs after it.
    void refuseAfterWatchEnded() const;
    // After each statement: one that leaves no transaction open ended a
    // watched one, even one that wrote nothing (its commit calls no hook).
    void noteStatementEnd();

private:
    void openHandle();
    // Frees the database handle and the session number; safe to call twice.
    // The caller holds m_useMutex.
    void releaseHandles();

    static int busyHandler(void *self, int attempt);
    static int progressHandler(void *self);
    static int commitHook(void *self);
    static void rollbackHook(void *self);

    sqlite3 *m_db = nullptr;
    SqliteSessionNumber m_sessionNumber;
    int m_sessionId = 0; // what @@spid reads
    QString m_path;      // canonical, so that every spelling of a file meets here
    SqliteTextCache m_texts;
    bool m_nocount = false;
    int m_sysobjectsShape = -1; // -1 none yet, 0 tables only, 1 with procedures
    bool m_fullSync = false;
    bool m_watching = false;
    bool m_watchEnded = false;

    std::atomic<bool> m_open{false};
    std::atomic<bool> m_killed{false};
    std::mutex m_useMutex;
    bool m_inUse = false;
};

} // namespace qav
