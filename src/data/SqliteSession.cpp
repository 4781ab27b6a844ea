#include "data/SqliteSession.h"

#include "data/Connection.h"
#include "data/SqliteError.h"
#include "data/SqliteProcedures.h"
#include "data/TsqlFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <vector>

namespace qav {

namespace {

// How many virtual machine steps run between two looks at whether the
// connection has been killed.
constexpr int ProgressInterval = 1000;

// Every embedded connection open in this process, so that "kill" can find the
// one it names.
struct Registry
{
    std::mutex mutex;
    std::vector<SqliteSession *> sessions;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void SqliteSession::open(const QString &dataSource)
{
    close();
    // A kill of the previous session must not stop the waits of this open.
    m_killed = false;

    const QLatin1StringView prefix = Connection::EmbeddedPrefix;
    if (!dataSource.startsWith(prefix, Qt::CaseInsensitive))
        throw sqlite::error(SQLITE_CANTOPEN, QStringLiteral("Not an embedded database: ") + dataSource);
    const QString path = dataSource.mid(prefix.size());

    // Checked here rather than left to SQLite, which would treat an empty name
    // or ":memory:" as a private database instead of a file.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        throw sqlite::error(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path);
    m_path = info.canonicalFilePath();

    try {
        openHandle();
        m_sessionId = m_sessionNumber.acquire(m_path);
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }

    m_nocount = false;
    m_sysobjectsShape = -1;
    m_watching = false;
    m_watchEnded = false;
    m_open = true;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.sessions.push_back(this);
}

void SqliteSession::openHandle()
{
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (!m_db)
            throw sqlite::error(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        throw lastError();
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, &SqliteSession::busyHandler, this);
    sqlite3_progress_handler(m_db, ProgressInterval, &SqliteSession::progressHandler, this);
    sqlite3_commit_hook(m_db, &SqliteSession::commitHook, this);
    sqlite3_rollback_hook(m_db, &SqliteSession::rollbackHook, this);
    // Readers and a writer in several processes get on without blocking each
    // other. This is also the first read of the file, so a file that is no
    // database fails the open here.
    if (sqlite3_exec(m_db, "pragma journal_mode = wal", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw lastError();
    // In WAL mode a commit then waits for no disk sync: after a power cut the
    // last commits may be lost, never the file's consistency. That is right
    // for the output rows of a refresh, which the next run writes anew; a
    // change of the rules or of the system parameters is committed with a
    // full sync instead (the backend chooses for each statement).
    m_fullSync = true;
    setFullSync(false);
    if (!tsql::registerFunctions(m_db, &m_sessionId))
        throw lastError();
}

void SqliteSession::releaseHandles()
{
    m_texts.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_sessionNumber.release();
    m_open = false;
}

void SqliteSession::close()
{
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        std::erase(r.sessions, this);
    }
    std::lock_guard lock(m_useMutex);
    releaseHandles();
}

void SqliteSession::beginUse()
{
    {
        std::lock_guard lock(m_useMutex);
        if (m_db && !m_killed.load()) {
            m_inUse = true;
            return;
        }
    }
    if (m_killed.load())
        close();
    throw sqlite::error(SQLITE_MISUSE, QStringLiteral("The connection is closed."));
}

void SqliteSession::endUse()
{
    {
        std::lock_guard lock(m_useMutex);
        m_inUse = false;
    }
    // A kill that came while the statement ran left the closing to us.
    if (m_killed.load())
        close();
}

void SqliteSession::refuseWhenKilled() const
{
    if (m_killed.load())
        throw sqlite::error(SQLITE_INTERRUPT, QStringLiteral("interrupted"));
}

void SqliteSession::kill(qint64 session)
{
    Registry &r = registry();
    std::lock_guard registryLock(r.mutex);
    if (session == m_sessionId)
        throw sqlite::error(SQLITE_ERROR, QStringLiteral("Cannot use KILL to kill your own process."));
    SqliteSession *target = nullptr;
    for (SqliteSession *s : r.sessions) {
        if (s != this && s->m_path == m_path && s->m_sessionId == session && !s->m_killed.load())
            target = s;
    }
    if (!target)
        throw sqlite::error(SQLITE_ERROR, QStringLiteral("Process ID %1 is not an active process ID.").arg(session));

    target->m_killed = true;
    sqlite3_interrupt(target->m_db); // the handle lives while it is registered
    std::erase(r.sessions, target);
    std::lock_guard useLock(target->m_useMutex);
    if (!target->m_inUse)
        target->releaseHandles();
    // Otherwise the target closes itself when its statement ends.
}

void SqliteSession::ensureSysobjects()
{
    m_sysobjectsShape = sqlite::refreshSysobjects(m_db, m_sysobjectsShape);
}

void SqliteSession::setFullSync(bool full)
{
    if (full == m_fullSync)
        return;
    if (sqlite3_exec(m_db, full ? "pragma synchronous = full" : "pragma synchronous = normal", nullptr, nullptr,
                     nullptr)
        != SQLITE_OK)
        throw lastError();
    m_fullSync = full;
}

Error SqliteSession::lastError() const
{
    if (sqlite3_extended_errcode(m_db) == SQLITE_CONSTRAINT_COMMITHOOK && m_watching)
        return sqlite::error(SQLITE_CONSTRAINT_COMMITHOOK,
                             QStringLiteral("The statement ends the transaction of a run that is to be rolled back; "
                                            "the embedded database rolled it back instead of committing it."));
    return sqlite::lastError(m_db);
}

int SqliteSession::busyHandler(void *self, int attempt)
{
    // Another process holds the file: wait, without a limit, as a statement on
    // the server waits for a lock. A killed connection stops waiting.
    auto *session = static_cast<SqliteSession *>(self);
    if (session->m_killed.load())
        return 0;
    const int ms = attempt < 10 ? 1 : attempt < 100 ? 5 : 20;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 1;
}

int SqliteSession::progressHandler(void *self)
{
    return static_cast<SqliteSession *>(self)->m_killed.load() ? 1 : 0;
}

int SqliteSession::commitHook(void *self)
{
    auto *session = static_cast<SqliteSession *>(self);
    if (!session->m_watching)
        return 0;
    session->m_watchEnded = true;
    return 1; // the commit becomes a rollback
}

void SqliteSession::rollbackHook(void *self)
{
    auto *session = static_cast<SqliteSession *>(self);
    // The TEMP view of sysobjects may have been made in the transaction.
    session->m_sysobjectsShape = -1;
    if (session->m_watching)
        session->m_watchEnded = true;
}

void SqliteSession::beginWatch()
{
    beginUse();
    const auto release = qScopeGuard([this] { endUse(); });
    if (!sqlite3_get_autocommit(m_db))
        throw sqlite::error(SQLITE_ERROR,
                            QStringLiteral("A transaction is open already; a rolled-back run needs its own."));
    if (sqlite3_exec(m_db, "begin transaction", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw lastError();
    m_watching = true;
    m_watchEnded = false;
}

bool SqliteSession::watchOpen() const
{
    return m_watching && !m_watchEnded && m_db && !sqlite3_get_autocommit(m_db);
}

void SqliteSession::endWatch() noexcept
{
    m_watching = false;
    m_watchEnded = false;
    try {
        beginUse();
    } catch (const Error &) {
        return; // closed: the transaction went with the handle
    }
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "rollback transaction", nullptr, nullptr, nullptr);
    endUse();
}

void SqliteSession::refuseAfterWatchEnded() const
{
    if (m_watching && m_watchEnded)
        throw sqlite::error(SQLITE_ABORT,
                            QStringLiteral("A statement before this one ended the transaction of a run that is to be "
                                           "rolled back; nothing more runs in that run."));
}

void SqliteSession::noteStatementEnd()
{
    if (m_watching && sqlite3_get_autocommit(m_db))
        m_watchEnded = true;
}

} // namespace qav
