#include "SqliteBackend.h"

#include "Error.h"
#include "TsqlDialect.h"
#include "TsqlFunctions.h"
#include "Utf8Text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qav {

namespace {

const QString Source = QStringLiteral("SQLite");

// Session numbers start where SQL Server's user sessions start; below 51 it
// keeps its own system sessions, and rules written for it may rely on that.
constexpr int FirstSessionId = 51;
constexpr int LastSessionId = 32767;

// Procedures calling procedures: SQL Server's limit.
constexpr int MaxNestingLevel = 32;

// How many virtual machine steps run between two looks at whether the
// connection has been killed.
constexpr int ProgressInterval = 1000;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Named values bound to the parameters of a procedure's statements.
using Bindings = QList<QPair<QString, SqlValue>>;

const SqlValue *findBinding(const Bindings &bindings, const QString &name)
{
    for (const auto &b : bindings) {
        if (b.first.compare(name, Qt::CaseInsensitive) == 0)
            return &b.second;
    }
    return nullptr;
}

// The one owner of a prepared statement: it is finalized when its owner goes.
class PreparedStatement
{
public:
    PreparedStatement() = default;
    ~PreparedStatement() { sqlite3_finalize(m_statement); }
    PreparedStatement(PreparedStatement &&other) noexcept : m_statement(std::exchange(other.m_statement, nullptr)) {}
    PreparedStatement &operator=(PreparedStatement &&other) noexcept
    {
        std::swap(m_statement, other.m_statement);
        return *this;
    }

    // Prepares the first statement of `bytes` of UTF-8 text in place of the
    // one held; returns SQLite's result code. Blanks or comments alone leave
    // no statement.
    int prepare(sqlite3 *db, const char *sql, int bytes, const char **tail = nullptr)
    {
        sqlite3_finalize(std::exchange(m_statement, nullptr));
        return sqlite3_prepare_v2(db, sql, bytes, &m_statement, tail);
    }

    sqlite3_stmt *get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    sqlite3_stmt *m_statement = nullptr;
};

// A procedure of the database as qav_procedures holds it.
struct StoredProcedure
{
    QString parameters;
    QString body;
};

QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text::fromUtf8Exact(data, sqlite3_column_bytes(statement, column));
}

bool isBooleanDeclaration(const char *declared)
{
    if (!declared)
        return false;
    const QByteArray type = QByteArray(declared).trimmed().toLower();
    return type == "bit" || type == "boolean";
}

// What a statement's columns are called and which of them hold bit values,
// read once per preparation of the statement.
struct ColumnMap
{
    QStringList names;
    QList<bool> booleans;
    int preparation = -1; // SQLite's count of re-preparations when it was read; -1 none kept
};

// The name that SQLite gives an unaliased expression is its text; a bound
// value's marker there is given back the literal that a spliced value shows.
QString restoreMarkers(const QString &name, const Bindings &bindings)
{
    static const QLatin1StringView prefix("@qav_bound_");
    if (!name.contains(prefix, Qt::CaseInsensitive))
        return name;
    QString restored;
    qsizetype copied = 0;
    for (qsizetype at = name.indexOf(prefix, 0, Qt::CaseInsensitive); at >= 0;
         at = name.indexOf(prefix, at + 1, Qt::CaseInsensitive)) {
        qsizetype end = at + prefix.size();
        while (end < name.size() && name[end].isDigit())
            ++end;
        const SqlValue *value = findBinding(bindings, name.mid(at, end - at));
        if (!value || value->type() != SqlValue::Type::Text)
            continue;
        restored += QStringView(name).mid(copied, at - copied);
        restored += u'\'' + QString(value->textValue()).replace(u'\'', QStringLiteral("''")) + u'\'';
        copied = end;
    }
    restored += QStringView(name).mid(copied);
    return restored;
}

// The rows of one result as SQLite gave them, in one buffer: for each cell its
// type, then a number's 8 bytes or a text's length and UTF-8 bytes. Turning
// them into values waits until a row is read. Rows past those that the reader
// takes are only counted.
class SqliteRows final : public StoredRows
{
public:
    explicit SqliteRows(QList<bool> booleans) : m_booleans(std::move(booleans)) {}

    void countRow() { ++m_counted; }

    void append(sqlite3_stmt *statement)
    {
        m_starts.push_back(m_cells.size());
        const int columns = int(m_booleans.size());
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(statement, c);
            m_cells.push_back(char(type));
            switch (type) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER: appendRaw(sqlite3_column_int64(statement, c)); break;
            case SQLITE_FLOAT: appendRaw(sqlite3_column_double(statement, c)); break;
            default: { // TEXT and BLOB, read as text
                const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                const qint32 bytes = sqlite3_column_bytes(statement, c);
                appendRaw(bytes);
                m_cells.insert(m_cells.end(), data, data + bytes);
                break;
            }
            }
        }
    }

    qsizetype kept() const { return qsizetype(m_starts.size()); }
    qsizetype count() const override { return kept() + m_counted; }

    QList<SqlValue> row(qsizetype index) const override
    {
        if (index >= kept())
            throw Error(errors::NoCurrentRecord,
                        QStringLiteral("Only the first %1 rows of the result were kept.").arg(kept()), Source);
        const char *at = m_cells.data() + m_starts[size_t(index)];
        const int columns = int(m_booleans.size());
        QList<SqlValue> values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const int type = *at++;
            switch (type) {
            case SQLITE_NULL: values.append(SqlValue::null()); break;
            case SQLITE_INTEGER: {
                const auto v = readRaw<qint64>(at);
                values.append(m_booleans[c] ? SqlValue::boolean(v != 0) : SqlValue::integer(v));
                break;
            }
            case SQLITE_FLOAT: values.append(SqlValue::decimal(readRaw<double>(at))); break;
            default: {
                const auto bytes = readRaw<qint32>(at);
                values.append(SqlValue::text(text::fromUtf8Exact(at, bytes)));
                at += bytes;
                break;
            }
            }
        }
        return values;
    }

private:
    template <typename T>
    void appendRaw(T value)
    {
        const auto *bytes = reinterpret_cast<const char *>(&value);
        m_cells.insert(m_cells.end(), bytes, bytes + sizeof value);
    }
    template <typename T>
    static T readRaw(const char *&at)
    {
        T value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }

    QList<bool> m_booleans;
    std::vector<char> m_cells;
    std::vector<qsizetype> m_starts;
    qsizetype m_counted = 0;
};

// The session-number file beside the database follows the database's
// permissions, as SQLite's own -wal and -shm files do: whoever may write the
// database may take a session number, whatever the umask of the process that
// made the file. The mode (and, for root, the owner) is set when the file is
// made and again at every start by its owner, so that a database shared after
// the file was made is shared with it. The last session to close removes the
// file, so the next start makes it anew from the database's permissions.
void followDatabase(int fd, const struct stat &database)
{
    struct stat file = {};
    if (::fstat(fd, &file) != 0)
        return;
    const bool root = ::geteuid() == 0;
    if (!root && file.st_uid != ::geteuid())
        return; // only the owner may change it; a user who can open it is served already
    // A failure leaves the file as it was, which is what an older copy of the
    // system made too.
    if ((file.st_mode & 0777) != (database.st_mode & 0777))
        (void)::fchmod(fd, database.st_mode & 0777);
    if (root && (file.st_uid != database.st_uid || file.st_gid != database.st_gid))
        (void)::fchown(fd, database.st_uid, database.st_gid);
}

int openSessionFile(const QByteArray &path, const QByteArray &databasePath)
{
    struct stat database = {};
    if (::stat(databasePath.constData(), &database) != 0)
        database.st_mode = 0644;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, database.st_mode & 0777);
    if (fd >= 0)
        followDatabase(fd, database);
    return fd;
}

// Byte 0 of the session file is its gate: every open session holds a read
// lock on it, and the file is removed only under a write lock on the whole
// file, which no other session's lock allows.
bool lockGate(int fd)
{
    struct flock gate = {};
    gate.l_type = F_RDLCK;
    gate.l_whence = SEEK_SET;
    gate.l_start = 0;
    gate.l_len = 1;
    // Waits only while a closing session removes the file, a moment.
    int rc;
    do
        rc = ::fcntl(fd, F_OFD_SETLKW, &gate);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Whether `fd` is still the file at `path`: a session that closed meanwhile
// may have removed it, and a lock on a removed file guards nothing.
bool isStillAt(int fd, const QByteArray &path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::stat(path.constData(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

// Removes the session file when no other session holds it.
void removeIfLast(int fd, const QByteArray &path)
{
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0 && isStillAt(fd, path))
        (void)::unlink(path.constData());
}

// -- T-SQL functions ---------------------------------------------------------

void getdateFunction(sqlite3_context *context, int, sqlite3_value **)
{
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    sqlite3_result_text(context, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

void isnullFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    sqlite3_result_value(context, sqlite3_value_type(arguments[0]) == SQLITE_NULL ? arguments[1] : arguments[0]);
}

void lenFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    QString text = text::fromUtf8Exact(data, sqlite3_value_bytes(arguments[0]));
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    text.truncate(end);
    sqlite3_result_int64(context, text.toUcs4().size());
}

void identityFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int64(context, sqlite3_last_insert_rowid(sqlite3_context_db_handle(context)));
}

void spidFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int(context, *static_cast<const int *>(sqlite3_user_data(context)));
}

// -- One open connection -----------------------------------------------------

class Session;

// Every embedded connection open in this process, so that "kill" can find the
// one it names.
struct Registry
{
    std::mutex mutex;
    std::vector<Session *> sessions;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

class Session
{
public:
    ~Session() { close(); }

    void open(const ConnectionSettings &settings);
    void close();
    bool isOpen() const { return m_open.load() && !m_killed.load(); }
    int sessionId() const { return isOpen() ? m_sessionId : 0; }
    // With `storeRows`, row sets keep their rows stored (SqliteRows), those
    // that `demand` names; the others are counted.
    QList<SqlResult> execute(const QString &text, const Bindings &bindings = {}, bool storeRows = false,
                             const RowDemand &demand = {});
    void reserveStatements(int count)
    {
        m_statementCapacity = std::max(StatementCacheSize, std::size_t(std::max(count, 0)));
    }

    // The transaction of a rolled-back run (ConnectionBackend).
    void beginWatch();
    bool watchOpen() const { return m_watching && !m_watchEnded && m_db && !sqlite3_get_autocommit(m_db); }
    void endWatch() noexcept;

private:
    [[noreturn]] void throwLastError() const;
    void acquireSessionId();
    QByteArray sessionFilePath() const;
    void registerFunctions();

    // Marks the connection as in use for the length of one execute(), so that
    // a kill from elsewhere leaves the handle to the end of the statement.
    void beginUse();
    void endUse();
    // Frees the database handle and the session number; safe to call twice.
    // The caller holds m_useMutex.
    void releaseHandles();

    // One statement of a text as the layer read it, kept with the text: what
    // it is, its SQLite spelling and facts, and its prepared statement when
    // the spelling is one statement.
    struct CachedCommand
    {
        tsql::Command command;
        QString sql;
        tsql::StatementFacts facts;
        PreparedStatement prepared;
        ColumnMap columns;
    };
    // A text that ran before, read and prepared: a text that comes again
    // (every rule on every record, its values bound) skips the T-SQL layer
    // and SQLite's preparing. Keyed by the exact text handed to execute(): a
    // rule whose text changed is a different key, and the cache lives and
    // dies with the connection to one file. SQLite prepares a kept statement
    // again by itself when the schema changed under it.
    struct CachedText
    {
        std::vector<CachedCommand> commands;
        quint64 lastUse = 0;
        bool inUse = false;
    };

    void runText(const QString &text, const Bindings &bindings, int level, QList<SqlResult> &results);
    // Runs a kept text when it is kept and free; tells whether it did.
    bool runCachedText(const QString &text, const Bindings &bindings, int level, QList<SqlResult> &results);
    void keepText(const QString &text, CachedText &&cached);
    void runCommand(CachedCommand &command, const Bindings &bindings, int level, QList<SqlResult> &results);
    void runSql(CachedCommand &command, const Bindings &bindings, QList<SqlResult> &results);
    // Steps a prepared statement to its end and appends what it gave; leaves
    // it reset, its error thrown. `columns` is the map kept with a kept
    // statement (null for one that runs once).
    void runPrepared(sqlite3_stmt *statement, const QString &verb, bool writesOutputRows, ColumnMap *columns,
                     const Bindings &bindings, QList<SqlResult> &results);
    void readColumns(sqlite3_stmt *statement, ColumnMap &columns, const Bindings &bindings) const;
    void chooseSync(sqlite3_stmt *statement, bool writesOutputRows);
    [[nodiscard]] Error lastError() const;
    void setFullSync(bool full);
    void clearStatementCache();
    void runProcedure(const tsql::Command &command, const Bindings &bindings, int level, QList<SqlResult> &results);
    StoredProcedure findProcedure(const QString &name);
    void kill(qint64 session);
    void ensureSysobjects();
    void bind(sqlite3_stmt *statement, const Bindings &bindings);

    static int busyHandler(void *self, int attempt);
    static int progressHandler(void *self);
    static int commitHook(void *self);
    static void rollbackHook(void *self);
    // Throws when the watched transaction has ended: nothing runs after it.
    void refuseAfterWatchEnded() const;

    sqlite3 *m_db = nullptr;
    int m_lockFd = -1;
    int m_sessionId = 0;
    QString m_path; // canonical, so that every spelling of a file meets here
    bool m_nocount = false;
    int m_sysobjectsShape = -1; // -1 none yet, 0 tables only, 1 with procedures
    bool m_fullSync = false;
    // A rolled-back run's transaction is watched: every end of a transaction
    // is noted (the hooks, and a statement that leaves none open), and a
    // commit is turned into a rollback.
    bool m_watching = false;
    bool m_watchEnded = false;

    // The texts kept: at least the default number, or as many as a caller
    // runs in turn (reserveStatements).
    static constexpr std::size_t StatementCacheSize = 64;
    // Texts of more statements than this (install scripts) run once.
    static constexpr std::size_t MaxCachedCommands = 16;
    std::unordered_map<QString, CachedText> m_texts;
    std::size_t m_statementCapacity = StatementCacheSize;
    quint64 m_statementUses = 0;
    // Row sets of this execute keep their rows stored (SqliteRows), those
    // that m_demand names.
    bool m_storeRows = false;
    const RowDemand *m_demand = nullptr;

    std::atomic<bool> m_open{false};
    std::atomic<bool> m_killed{false};
    std::mutex m_useMutex;
    bool m_inUse = false;
};

Error Session::lastError() const
{
    const int code = sqlite3_extended_errcode(m_db);
    if (code == SQLITE_CONSTRAINT_COMMITHOOK && m_watching)
        return Error(code,
                     QStringLiteral("The statement ends the transaction of a run that is to be rolled back; the "
                                    "embedded database rolled it back instead of committing it."),
                     Source);
    return Error(code, QString::fromUtf8(sqlite3_errmsg(m_db)), Source);
}

void Session::throwLastError() const
{
    throw lastError();
}

void Session::setFullSync(bool full)
{
    if (full == m_fullSync)
        return;
    if (sqlite3_exec(m_db, full ? "pragma synchronous = full" : "pragma synchronous = normal", nullptr, nullptr,
                     nullptr)
        != SQLITE_OK)
        throwLastError();
    m_fullSync = full;
}

void Session::clearStatementCache()
{
    m_texts.clear();
}

int Session::busyHandler(void *self, int attempt)
{
    // Another process holds the file: wait, without a limit, as a statement on
    // the server waits for a lock. A killed connection stops waiting.
    auto *session = static_cast<Session *>(self);
    if (session->m_killed.load())
        return 0;
    const int ms = attempt < 10 ? 1 : attempt < 100 ? 5 : 20;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 1;
}

int Session::progressHandler(void *self)
{
    return static_cast<Session *>(self)->m_killed.load() ? 1 : 0;
}

int Session::commitHook(void *self)
{
    auto *session = static_cast<Session *>(self);
    if (!session->m_watching)
        return 0;
    session->m_watchEnded = true;
    return 1; // the commit becomes a rollback
}

void Session::rollbackHook(void *self)
{
    auto *session = static_cast<Session *>(self);
    // The TEMP view of sysobjects may have been made in the transaction.
    session->m_sysobjectsShape = -1;
    if (session->m_watching)
        session->m_watchEnded = true;
}

void Session::refuseAfterWatchEnded() const
{
    if (m_watching && m_watchEnded)
        throw Error(SQLITE_ABORT,
                    QStringLiteral("A statement before this one ended the transaction of a run that is to be "
                                   "rolled back; nothing more runs in that run."),
                    Source);
}

void Session::beginWatch()
{
    beginUse();
    const auto release = qScopeGuard([this] { endUse(); });
    if (!sqlite3_get_autocommit(m_db))
        throw Error(SQLITE_ERROR, QStringLiteral("A transaction is open already; a rolled-back run needs its own."),
                    Source);
    if (sqlite3_exec(m_db, "begin transaction", nullptr, nullptr, nullptr) != SQLITE_OK)
        throwLastError();
    m_watching = true;
    m_watchEnded = false;
}

void Session::endWatch() noexcept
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

void Session::open(const ConnectionSettings &settings)
{
    close();
    // A kill of the previous session must not stop the waits of this open.
    m_killed = false;

    const QLatin1StringView prefix = Connection::EmbeddedPrefix;
    if (!settings.target.server.startsWith(prefix, Qt::CaseInsensitive))
        throw Error(SQLITE_CANTOPEN, QStringLiteral("Not an embedded database: ") + settings.target.server, Source);
    const QString path = settings.target.server.mid(prefix.size());

    // Checked here rather than left to SQLite, which would treat an empty name
    // or ":memory:" as a private database instead of a file.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        throw Error(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path, Source);
    m_path = info.canonicalFilePath();

    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK) {
            if (!m_db)
                throw Error(rc, QString::fromUtf8(sqlite3_errstr(rc)), Source);
            throwLastError();
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, &Session::busyHandler, this);
        sqlite3_progress_handler(m_db, ProgressInterval, &Session::progressHandler, this);
        sqlite3_commit_hook(m_db, &Session::commitHook, this);
        sqlite3_rollback_hook(m_db, &Session::rollbackHook, this);
        // Readers and a writer in several processes get on without blocking
        // each other. This is also the first read of the file, so a file that
        // is no database fails the open here.
        if (sqlite3_exec(m_db, "pragma journal_mode = wal", nullptr, nullptr, nullptr) != SQLITE_OK)
            throwLastError();
        // In WAL mode a commit then waits for no disk sync: after a power
        // cut the last commits may be lost, never the file's consistency.
        // That is right for the output rows of a refresh, which the next run
        // writes anew; a change of the rules or of the system parameters is
        // committed with a full sync instead (runSql).
        m_fullSync = true;
        setFullSync(false);
        registerFunctions();
        acquireSessionId();
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = -1;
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

void Session::registerFunctions()
{
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    const bool ok
        = sqlite3_create_function(m_db, "getdate", 0, SQLITE_UTF8, nullptr, getdateFunction, nullptr, nullptr)
              == SQLITE_OK
          && sqlite3_create_function(m_db, "isnull", 2, pure, nullptr, isnullFunction, nullptr, nullptr) == SQLITE_OK
          && sqlite3_create_function(m_db, "len", 1, pure, nullptr, lenFunction, nullptr, nullptr) == SQLITE_OK
          && tsql::registerRuleFunctions(m_db)
          // The @@ variables, as the rewriting spells them ("[@@spid]()").
          // Neither is deterministic: they differ between connections and
          // @@identity changes with every insert.
          && sqlite3_create_function(m_db, "@@identity", 0, SQLITE_UTF8, nullptr, identityFunction, nullptr, nullptr)
                 == SQLITE_OK
          && sqlite3_create_function(m_db, "@@spid", 0, SQLITE_UTF8, &m_sessionId, spidFunction, nullptr, nullptr)
                 == SQLITE_OK;
    if (!ok)
        throwLastError();
}

void Session::acquireSessionId()
{
    // Each connection locks one byte of a file beside the database, at the
    // offset of its session number. Open-file-description locks conflict
    // between connections of the same process too, and the kernel frees them
    // when a process dies, so a crashed panel never keeps its number.
    const QByteArray lockPath = sessionFilePath();
    for (;;) {
        m_lockFd = openSessionFile(lockPath, QFile::encodeName(m_path));
        if (m_lockFd < 0) {
            const int error = errno;
            throw Error(SQLITE_CANTOPEN,
                        QStringLiteral("Cannot open the session file %1: %2")
                            .arg(QString::fromLocal8Bit(lockPath), errnoText(error)),
                        Source);
        }
        if (!lockGate(m_lockFd)) {
            const int error = errno;
            throw Error(SQLITE_IOERR_LOCK,
                        QStringLiteral("Cannot lock the session file %1: %2")
                            .arg(QString::fromLocal8Bit(lockPath), errnoText(error)),
                        Source);
        }
        if (isStillAt(m_lockFd, lockPath))
            break;
        ::close(m_lockFd); // removed by the last session before ours; make it anew
    }
    for (int id = FirstSessionId; id <= LastSessionId; ++id) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = id;
        lock.l_len = 1;
        if (::fcntl(m_lockFd, F_OFD_SETLK, &lock) == 0) {
            m_sessionId = id;
            return;
        }
        const int error = errno;
        if (error != EAGAIN && error != EACCES)
            throw Error(SQLITE_IOERR_LOCK,
                        QStringLiteral("Cannot lock the session file %1: %2")
                            .arg(QString::fromLocal8Bit(lockPath), errnoText(error)),
                        Source);
    }
    throw Error(SQLITE_BUSY, QStringLiteral("No free session number for %1.").arg(m_path), Source);
}

QByteArray Session::sessionFilePath() const
{
    return QFile::encodeName(m_path + QStringLiteral("-spid"));
}

void Session::releaseHandles()
{
    clearStatementCache();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    if (m_lockFd >= 0) {
        removeIfLast(m_lockFd, sessionFilePath());
        ::close(m_lockFd); // frees the session number
        m_lockFd = -1;
    }
    m_open = false;
}

void Session::close()
{
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        std::erase(r.sessions, this);
    }
    std::lock_guard lock(m_useMutex);
    releaseHandles();
}

void Session::beginUse()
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
    throw Error(SQLITE_MISUSE, QStringLiteral("The connection is closed."), Source);
}

void Session::endUse()
{
    {
        std::lock_guard lock(m_useMutex);
        m_inUse = false;
    }
    // A kill that came while the statement ran left the closing to us.
    if (m_killed.load())
        close();
}

QList<SqlResult> Session::execute(const QString &text, const Bindings &bindings, bool storeRows,
                                  const RowDemand &demand)
{
    // As the ODBC driver manager refuses an empty text, so does this backend;
    // blanks and comments alone run as an empty batch, as on the server.
    if (text.isEmpty())
        throw Error(SQLITE_MISUSE, QStringLiteral("The statement text is empty."), Source);
    // SQLite reads a statement up to its first NUL; what follows would be
    // lost, or read as a statement of its own.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        throw Error(SQLITE_ERROR,
                    QStringLiteral("The statement holds a NUL character (at character %1), which the embedded "
                                   "database cannot read.")
                        .arg(nul + 1),
                    Source);
    beginUse();
    const auto release = qScopeGuard([this] { endUse(); });

    m_storeRows = storeRows;
    m_demand = demand.wanted >= 0 ? &demand : nullptr;
    const auto plain = qScopeGuard([this] {
        m_storeRows = false;
        m_demand = nullptr;
    });
    QList<SqlResult> results;
    runText(text, bindings, 0, results);
    return results;
}

void Session::runText(const QString &text, const Bindings &bindings, int level, QList<SqlResult> &results)
{
    if (runCachedText(text, bindings, level, results))
        return;
    // The text is read once; each statement goes on with its tokens.
    const QList<tsql::Token> tokens = tsql::tokenize(text);
    CachedText read;
    for (const tsql::TokenRange &range : tsql::statementRanges(text, tokens)) {
        if (m_killed.load())
            throw Error(SQLITE_INTERRUPT, QStringLiteral("interrupted"), Source);
        CachedCommand command;
        command.command = tsql::parseCommand(text, tokens, range);
        if (command.command.kind == tsql::Command::Kind::Sql) {
            command.sql = tsql::rewriteStatement(text, tokens, range);
            command.facts = tsql::statementFacts(text, tokens, range);
        }
        runCommand(command, bindings, level, results);
        read.commands.push_back(std::move(command));
    }
    if (read.commands.size() <= MaxCachedCommands)
        keepText(text, std::move(read));
}

bool Session::runCachedText(const QString &text, const Bindings &bindings, int level, QList<SqlResult> &results)
{
    const auto found = m_texts.find(text);
    // A text that runs inside itself (a procedure calling itself) is read
    // anew for the inner run.
    if (found == m_texts.end() || found->second.inUse)
        return false;
    CachedText &cached = found->second;
    cached.lastUse = ++m_statementUses;
    cached.inUse = true;
    const auto release = qScopeGuard([this, &text] {
        if (const auto again = m_texts.find(text); again != m_texts.end())
            again->second.inUse = false;
    });
    for (CachedCommand &command : cached.commands) {
        if (m_killed.load())
            throw Error(SQLITE_INTERRUPT, QStringLiteral("interrupted"), Source);
        runCommand(command, bindings, level, results);
    }
    return true;
}

void Session::keepText(const QString &text, CachedText &&cached)
{
    if (m_texts.count(text))
        return; // kept by an inner run of the same text meanwhile
    if (m_texts.size() >= m_statementCapacity) {
        auto oldest = m_texts.end();
        for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
            if (!it->second.inUse && (oldest == m_texts.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        }
        if (oldest == m_texts.end())
            return;
        m_texts.erase(oldest);
    }
    cached.lastUse = ++m_statementUses;
    m_texts.emplace(text, std::move(cached));
}

void Session::runCommand(CachedCommand &command, const Bindings &bindings, int level, QList<SqlResult> &results)
{
    refuseAfterWatchEnded();
    switch (command.command.kind) {
    case tsql::Command::Kind::SetNocount: m_nocount = command.command.nocount; break;
    case tsql::Command::Kind::Kill: kill(command.command.session); break;
    case tsql::Command::Kind::Exec: runProcedure(command.command, bindings, level, results); break;
    case tsql::Command::Kind::Sql: runSql(command, bindings, results); break;
    }
}

void Session::bind(sqlite3_stmt *statement, const Bindings &bindings)
{
    const int count = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= count; ++i) {
        const char *name = sqlite3_bind_parameter_name(statement, i);
        if (!name)
            continue;
        // Parameters that nobody passed stay NULL, as SQLite leaves them.
        const SqlValue *value = findBinding(bindings, QString::fromUtf8(name));
        if (!value)
            continue;
        int rc = SQLITE_OK;
        switch (value->type()) {
        case SqlValue::Type::Null: rc = sqlite3_bind_null(statement, i); break;
        case SqlValue::Type::Integer:
        case SqlValue::Type::Boolean: rc = sqlite3_bind_int64(statement, i, value->integerValue()); break;
        case SqlValue::Type::Decimal: rc = sqlite3_bind_double(statement, i, value->decimalValue()); break;
        case SqlValue::Type::Text: {
            const QByteArray utf8 = value->textValue().toUtf8();
            rc = sqlite3_bind_text64(statement, i, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK)
            throwLastError();
    }
}

void Session::runSql(CachedCommand &command, const Bindings &bindings, QList<SqlResult> &results)
{
    if (command.facts.readsSysobjects)
        ensureSysobjects();

    if (command.prepared) {
        runPrepared(command.prepared.get(), command.facts.verb, command.facts.writesOutputRows, &command.columns,
                    bindings, results);
        return;
    }

    const QByteArray utf8 = command.sql.toUtf8();
    const char *next = utf8.constData();
    const char *const end = next + utf8.size();
    bool first = true;
    while (next < end) {
        PreparedStatement prepared;
        const char *tail = nullptr;
        if (prepared.prepare(m_db, next, int(end - next), &tail) != SQLITE_OK)
            throwLastError();
        // A tail that does not move on would read the same text forever.
        next = tail && tail > next ? tail : end;
        if (!prepared)
            continue; // only blanks or comments were left

        if (first && next == end) {
            // The whole text is one statement: it is kept with its command.
            command.prepared = std::move(prepared);
            runPrepared(command.prepared.get(), command.facts.verb, command.facts.writesOutputRows, &command.columns,
                        bindings, results);
            return;
        }
        // The verb of a statement after the first is read from its own text.
        const QString verb
            = first ? command.facts.verb : tsql::firstWord(QString::fromUtf8(sqlite3_sql(prepared.get())));
        runPrepared(prepared.get(), verb, first && command.facts.writesOutputRows, nullptr, bindings, results);
        first = false;
    }
}

void Session::chooseSync(sqlite3_stmt *statement, bool writesOutputRows)
{
    // SQLite changes the level only outside a transaction. A transaction that
    // the caller begins commits with the wait, whatever it writes; inside it
    // the level stays as it began.
    if (!sqlite3_get_autocommit(m_db))
        return;
    if (sqlite3_stmt_readonly(statement)) {
        if (QByteArray(sqlite3_sql(statement)).trimmed().left(5).compare("begin", Qt::CaseInsensitive) == 0)
            setFullSync(true);
        return;
    }
    // A write survives a power cut once it has run: its commit waits for the
    // disk. The output rows of a refresh are written anew by the next one, so
    // their commits do not wait.
    setFullSync(!writesOutputRows);
}

void Session::readColumns(sqlite3_stmt *statement, ColumnMap &columns, const Bindings &bindings) const
{
    const int count = sqlite3_column_count(statement);
    columns.names.clear();
    columns.booleans.clear();
    columns.names.reserve(count);
    columns.booleans.reserve(count);
    bool named = false; // a name holds a bound value
    for (int c = 0; c < count; ++c) {
        const QString name = tsql::restoreColumnName(QString::fromUtf8(sqlite3_column_name(statement, c)));
        QString restored = restoreMarkers(name, bindings);
        named = named || restored != name;
        columns.names.append(std::move(restored));
        columns.booleans.append(isBooleanDeclaration(sqlite3_column_decltype(statement, c)));
    }
    columns.preparation = named ? -1 : sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
}

void Session::runPrepared(sqlite3_stmt *statement, const QString &verb, bool writesOutputRows, ColumnMap *kept,
                          const Bindings &bindings, QList<SqlResult> &results)
{
    refuseAfterWatchEnded();
    // Left ready for its next run, whichever way this one ends: a statement
    // kept stepping would keep its read of the file open. A statement that
    // leaves no transaction open ended a watched one, even one that wrote
    // nothing (its commit calls no hook).
    const auto reset = qScopeGuard([this, statement] {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (m_watching && sqlite3_get_autocommit(m_db))
            m_watchEnded = true;
    });

    bind(statement, bindings);
    chooseSync(statement, writesOutputRows);
    // The first step comes before the columns are looked at: a statement kept
    // from an earlier run is prepared anew there when the schema changed
    // (a "select *" of a table that gained a column).
    int rc = sqlite3_step(statement);
    const int columnCount = sqlite3_column_count(statement);
    const bool changesRows = verb == u"insert" || verb == u"update" || verb == u"delete" || verb == u"replace"
                             || (verb == u"with" && columnCount == 0);

    if (columnCount > 0) {
        ColumnMap once;
        ColumnMap &columns = kept ? *kept : once;
        if (columns.preparation < 0
            || columns.preparation != sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0)
            || columns.names.size() != columnCount)
            readColumns(statement, columns, bindings);
        if (m_storeRows) {
            auto stored = std::make_shared<SqliteRows>(columns.booleans);
            // Rows are kept until the reader has all it takes. Fewer rows than
            // it wants cannot be enough, so rows are judged only from then on.
            qsizetype judged = 0;
            qsizetype taken = 0;
            auto enoughKept = [&] {
                if (!m_demand || stored->kept() < m_demand->wanted)
                    return false;
                for (; judged < stored->kept(); ++judged) {
                    if (!m_demand->takes || m_demand->takes(columns.names, stored->row(judged)))
                        ++taken;
                }
                return taken >= m_demand->wanted;
            };
            for (; rc == SQLITE_ROW; rc = sqlite3_step(statement)) {
                if (enoughKept())
                    stored->countRow();
                else
                    stored->append(statement);
            }
            if (rc != SQLITE_DONE)
                throw lastError();
            SqlResult result = SqlResult::rowSet(columns.names);
            result.storedRows = std::move(stored);
            results.append(std::move(result));
        } else {
            QList<QList<SqlValue>> rows;
            for (; rc == SQLITE_ROW; rc = sqlite3_step(statement)) {
                QList<SqlValue> row;
                row.reserve(columnCount);
                for (int c = 0; c < columnCount; ++c) {
                    switch (sqlite3_column_type(statement, c)) {
                    case SQLITE_NULL: row.append(SqlValue::null()); break;
                    case SQLITE_INTEGER: {
                        const qint64 v = sqlite3_column_int64(statement, c);
                        row.append(columns.booleans[c] ? SqlValue::boolean(v != 0) : SqlValue::integer(v));
                        break;
                    }
                    case SQLITE_FLOAT: row.append(SqlValue::decimal(sqlite3_column_double(statement, c))); break;
                    default: row.append(SqlValue::text(columnText(statement, c))); break; // TEXT and BLOB
                    }
                }
                rows.append(std::move(row));
            }
            if (rc != SQLITE_DONE)
                throw lastError();
            results.append(SqlResult::rowSet(columns.names, std::move(rows)));
        }
    } else {
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE)
            throw lastError();
    }
    if (changesRows && !m_nocount)
        results.append(SqlResult::rowCount(sqlite3_changes64(m_db)));
}

// The value of a procedure's argument, a variable of the calling procedure
// resolved.
SqlValue argumentValue(const tsql::ExecArgument &argument, const Bindings &callerBindings)
{
    if (argument.variable.isEmpty())
        return argument.value;
    const SqlValue *value = findBinding(callerBindings, argument.variable);
    if (!value)
        throw Error(SQLITE_ERROR, QStringLiteral("Must declare the scalar variable \"%1\".").arg(argument.variable),
                    Source);
    return *value;
}

// The procedure's arguments bound to its parameters, by position or by name;
// those given as DEFAULT are left out.
Bindings bindArguments(const tsql::Command &command, const QString &parameterList, const Bindings &callerBindings)
{
    const QStringList parameters = tsql::parseParameterList(parameterList);
    Bindings bindings;
    for (qsizetype i = 0; i < command.arguments.size(); ++i) {
        const tsql::ExecArgument &argument = command.arguments[i];
        QString parameter;
        if (argument.parameter.isEmpty()) {
            if (i >= parameters.size())
                throw Error(
                    SQLITE_ERROR,
                    QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(command.procedure),
                    Source);
            parameter = parameters[i];
        } else {
            for (const QString &p : parameters) {
                if (p.compare(argument.parameter, Qt::CaseInsensitive) == 0)
                    parameter = p;
            }
            if (parameter.isEmpty())
                throw Error(SQLITE_ERROR,
                            QStringLiteral("%1 is not a parameter for procedure %2.")
                                .arg(argument.parameter, command.procedure),
                            Source);
        }
        if (!argument.isDefault)
            bindings.append({parameter, argumentValue(argument, callerBindings)});
    }
    return bindings;
}

// SQL Server's sp_server_info, as far as the system asks it: attribute 1, the
// name of the database system.
SqlResult serverInformation(const tsql::Command &command, const Bindings &callerBindings)
{
    if (command.arguments.size() > 1)
        throw Error(SQLITE_ERROR,
                    QStringLiteral("Procedure or function sp_server_info has too many arguments specified."), Source);
    QList<QList<SqlValue>> rows;
    const bool all = command.arguments.isEmpty() || command.arguments.first().isDefault
                     || argumentValue(command.arguments.first(), callerBindings).isNull();
    if (all || argumentValue(command.arguments.first(), callerBindings).toDisplayText().trimmed() == u"1")
        rows.append({SqlValue::integer(1), SqlValue::text(QStringLiteral("DBMS_NAME")),
                     SqlValue::text(QStringLiteral("SQLite"))});
    return SqlResult::rowSet(
        {QStringLiteral("attribute_id"), QStringLiteral("attribute_name"), QStringLiteral("attribute_value")},
        std::move(rows));
}

void Session::runProcedure(const tsql::Command &command, const Bindings &callerBindings, int level,
                           QList<SqlResult> &results)
{
    if (command.procedure.compare(u"sp_server_info", Qt::CaseInsensitive) == 0) {
        results.append(serverInformation(command, callerBindings));
        return;
    }

    if (level >= MaxNestingLevel)
        throw Error(SQLITE_ERROR,
                    QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded "
                                   "(limit %1).")
                        .arg(MaxNestingLevel),
                    Source);

    const StoredProcedure procedure = findProcedure(command.procedure);
    const Bindings bindings = bindArguments(command, procedure.parameters, callerBindings);

    // SET options changed inside a procedure last until it returns, as on the
    // server.
    const auto restoreNocount = qScopeGuard([this, nocount = m_nocount] { m_nocount = nocount; });
    runText(procedure.body, bindings, level + 1, results);
}

StoredProcedure Session::findProcedure(const QString &name)
{
    PreparedStatement lookup;
    // A database without the procedure table has no procedures at all.
    if (lookup.prepare(m_db, "select parameters, body from main.qav_procedures where name = ?1 collate nocase", -1)
        == SQLITE_OK) {
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(lookup.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(lookup.get());
        if (rc == SQLITE_ROW)
            return {columnText(lookup.get(), 0), columnText(lookup.get(), 1)};
        if (rc != SQLITE_DONE)
            throwLastError();
    }
    throw Error(SQLITE_ERROR, QStringLiteral("Could not find stored procedure '%1'.").arg(name), Source);
}

void Session::kill(qint64 session)
{
    Registry &r = registry();
    std::lock_guard registryLock(r.mutex);
    if (session == m_sessionId)
        throw Error(SQLITE_ERROR, QStringLiteral("Cannot use KILL to kill your own process."), Source);
    Session *target = nullptr;
    for (Session *s : r.sessions) {
        if (s != this && s->m_path == m_path && s->m_sessionId == session && !s->m_killed.load())
            target = s;
    }
    if (!target)
        throw Error(SQLITE_ERROR, QStringLiteral("Process ID %1 is not an active process ID.").arg(session), Source);

    target->m_killed = true;
    sqlite3_interrupt(target->m_db); // the handle lives while it is registered
    std::erase(r.sessions, target);
    std::lock_guard useLock(target->m_useMutex);
    if (!target->m_inUse)
        target->releaseHandles();
    // Otherwise the target closes itself when its statement ends.
}

void Session::ensureSysobjects()
{
    // SQL Server's catalogue, as far as the system reads it: tables, and the
    // procedures of qav_procedures. A TEMP view belongs to this connection
    // only; it is made again when qav_procedures comes or goes.
    int shape = 0;
    {
        PreparedStatement count;
        if (count.prepare(m_db,
                          "select count(*) from main.sqlite_master where type = 'table' "
                          "and name = 'qav_procedures' collate nocase",
                          -1)
                != SQLITE_OK
            || sqlite3_step(count.get()) != SQLITE_ROW)
            throwLastError();
        shape = sqlite3_column_int(count.get(), 0) > 0 ? 1 : 0;
    }
    if (shape == m_sysobjectsShape)
        return;

    QByteArray sql = "drop view if exists temp.sysobjects;"
                     "create temp view sysobjects (id, uid, type, name) as "
                     "select rootpage, 1, 'U' collate nocase, name collate nocase from main.sqlite_master "
                     "where type = 'table' and name not like 'sqlite\\_%' escape '\\'";
    if (shape == 1)
        sql += " union all select 1000000000 + rowid, 1, 'P', name from main.qav_procedures";
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throwLastError();
    m_sysobjectsShape = shape;
}

} // namespace

struct SqliteBackend::Impl : Session
{
};

SqliteBackend::SqliteBackend() : d(std::make_unique<Impl>())
{
}

SqliteBackend::~SqliteBackend() = default;

void SqliteBackend::open(const ConnectionSettings &settings)
{
    d->open(settings);
}

bool SqliteBackend::isOpen() const
{
    return d->isOpen();
}

void SqliteBackend::close()
{
    d->close();
}

QList<ProviderMessage> SqliteBackend::openMessages() const
{
    return {};
}

void SqliteBackend::clearOpenMessages()
{
}

QList<SqlResult> SqliteBackend::execute(const QString &statement)
{
    return d->execute(statement);
}

QList<SqlResult> SqliteBackend::executeBound(const QString &statement, const QStringList &parameters)
{
    return executeBoundFor(statement, parameters, RowDemand());
}

QList<SqlResult> SqliteBackend::executeBoundFor(const QString &statement, const QStringList &parameters,
                                                const RowDemand &demand)
{
    Bindings bindings;
    bindings.reserve(parameters.size());
    for (qsizetype i = 0; i < parameters.size(); ++i)
        bindings.append({sql::parameterMarker(sql::Dialect::Sqlite, int(i + 1)), SqlValue::text(parameters[i])});
    return d->execute(statement, bindings, true, demand);
}

void SqliteBackend::reserveStatements(int count)
{
    d->reserveStatements(count);
}

QString SqliteBackend::expectedProductName() const
{
    return QStringLiteral("SQLite");
}

void SqliteBackend::beginWatchedTransaction()
{
    d->beginWatch();
}

bool SqliteBackend::watchedTransactionOpen()
{
    return d->watchOpen();
}

void SqliteBackend::endWatchedTransaction() noexcept
{
    d->endWatch();
}

int SqliteBackend::sessionId() const
{
    return d->sessionId();
}

void SqliteBackend::createDatabaseFile(const QString &path)
{
    if (path.isEmpty())
        throw Error(SQLITE_CANTOPEN, QStringLiteral("No file name given for the new database."), Source);
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL: an existing file is refused even when another process makes it
    // at the same moment.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST)
            throw Error(SQLITE_CANTOPEN, QStringLiteral("The database file already exists: ") + path, Source);
        throw Error(SQLITE_CANTOPEN,
                    QStringLiteral("Cannot create the database file %1: %2").arg(path, errnoText(error)), Source);
    }
    ::close(fd);

    // Write the header now, in WAL mode, so that the file is a database from
    // the start and not just an empty file.
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "pragma journal_mode = wal; pragma user_version = 0;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        QFile::remove(path);
        throw Error(code, message, Source);
    }
    sqlite3_close_v2(db);
}

} // namespace qav
