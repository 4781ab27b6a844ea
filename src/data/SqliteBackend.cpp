#include "data/SqliteBackend.h"

#include "data/SqliteError.h"
#include "data/SqliteProcedures.h"
#include "data/SqliteRows.h"
#include "data/SqliteSession.h"
#include "data/SqliteStatement.h"
#include "data/SqliteTextCache.h"
#include "data/TsqlDialect.h"

#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace qav {

// Runs the T-SQL texts of one connection: each text is read by the T-SQL
// layer (or found kept), and each of its statements is either handled here
// (SET NOCOUNT, KILL, EXEC) or handed to SQLite in its SQLite spelling.
struct SqliteBackend::Impl
{
    SqliteSession session;
    // Row sets of this execute keep their rows stored (SqliteRows), those
    // that `demand` names.
    bool storeRows = false;
    const RowDemand *demand = nullptr;

    // With `store`, row sets keep their rows stored, those that `wanted`
    // names; the others are counted.
    QList<SqlResult> execute(const QString &text, const SqliteBindings &bindings = {}, bool store = false,
                             const RowDemand &wanted = {});
    void runText(const QString &text, const SqliteBindings &bindings, int level, QList<SqlResult> &results);
    // Runs a kept text when it is kept and free; tells whether it did.
    bool runCachedText(const QString &text, const SqliteBindings &bindings, int level, QList<SqlResult> &results);
    void runCommand(SqliteCommand &command, const SqliteBindings &bindings, int level, QList<SqlResult> &results);
    void runSql(SqliteCommand &command, const SqliteBindings &bindings, QList<SqlResult> &results);
    // Steps a prepared statement to its end and appends what it gave; leaves
    // it reset, its error thrown. `columns` is the map kept with a kept
    // statement (null for one that runs once).
    void runPrepared(SqliteStatement &statement, const QString &verb, bool writesOutputRows, SqliteColumns *columns,
                     const SqliteBindings &bindings, QList<SqlResult> &results);
    void chooseSync(sqlite3_stmt *statement, bool writesOutputRows);
    void runProcedure(const tsql::Command &command, const SqliteBindings &bindings, int level,
                      QList<SqlResult> &results);
};

QList<SqlResult> SqliteBackend::Impl::execute(const QString &text, const SqliteBindings &bindings, bool store,
                                              const RowDemand &wanted)
{
    // As the ODBC driver manager refuses an empty text, so does this backend;
    // blanks and comments alone run as an empty batch, as on the server.
    if (text.isEmpty())
        throw sqlite::error(SQLITE_MISUSE, QStringLiteral("The statement text is empty."));
    session.beginUse();
    const auto release = qScopeGuard([this] { session.endUse(); });

    storeRows = store;
    demand = wanted.wanted >= 0 ? &wanted : nullptr;
    const auto plain = qScopeGuard([this] {
        storeRows = false;
        demand = nullptr;
    });
    QList<SqlResult> results;
    runText(text, bindings, 0, results);
    return results;
}

void SqliteBackend::Impl::runText(const QString &text, const SqliteBindings &bindings, int level,
                                  QList<SqlResult> &results)
{
    if (runCachedText(text, bindings, level, results))
        return;
    // The text is read once; each statement goes on with its tokens.
    const QList<tsql::Token> tokens = tsql::tokenize(text);
    std::vector<SqliteCommand> read;
    for (const tsql::TokenRange &range : tsql::statementRanges(text, tokens)) {
        session.refuseWhenKilled();
        SqliteCommand command;
        command.command = tsql::parseCommand(text, tokens, range);
        if (command.command.kind == tsql::Command::Kind::Sql) {
            command.sql = tsql::rewriteStatement(text, tokens, range);
            command.facts = tsql::statementFacts(text, tokens, range);
        }
        runCommand(command, bindings, level, results);
        read.push_back(std::move(command));
    }
    session.texts().keep(text, std::move(read));
}

bool SqliteBackend::Impl::runCachedText(const QString &text, const SqliteBindings &bindings, int level,
                                        QList<SqlResult> &results)
{
    std::vector<SqliteCommand> *commands = session.texts().use(text);
    if (!commands)
        return false;
    const auto release = qScopeGuard([this, &text] { session.texts().release(text); });
    for (SqliteCommand &command : *commands) {
        session.refuseWhenKilled();
        runCommand(command, bindings, level, results);
    }
    return true;
}

void SqliteBackend::Impl::runCommand(SqliteCommand &command, const SqliteBindings &bindings, int level,
                                     QList<SqlResult> &results)
{
    session.refuseAfterWatchEnded();
    switch (command.command.kind) {
    case tsql::Command::Kind::SetNocount: session.setNocount(command.command.nocount); break;
    case tsql::Command::Kind::Kill: session.kill(command.command.session); break;
    case tsql::Command::Kind::Exec: runProcedure(command.command, bindings, level, results); break;
    case tsql::Command::Kind::Sql: runSql(command, bindings, results); break;
    }
}

void SqliteBackend::Impl::runSql(SqliteCommand &command, const SqliteBindings &bindings, QList<SqlResult> &results)
{
    if (command.facts.readsSysobjects)
        session.ensureSysobjects();

    if (command.prepared) {
        runPrepared(command.prepared, command.facts.verb, command.facts.writesOutputRows, &command.columns, bindings,
                    results);
        return;
    }

    const QByteArray utf8 = command.sql.toUtf8();
    const char *next = utf8.constData();
    const char *const end = next + utf8.size();
    bool first = true;
    while (next < end) {
        SqliteStatement prepared;
        const char *tail = nullptr;
        if (prepared.prepare(session.db(), next, int(end - next), &tail) != SQLITE_OK)
            throw session.lastError();
        // A tail that does not move on would read the same text forever.
        next = tail && tail > next ? tail : end;
        if (!prepared)
            continue; // only blanks or comments were left

        if (first && next == end) {
            // The whole text is one statement: it is kept with its command.
            command.prepared = std::move(prepared);
            runPrepared(command.prepared, command.facts.verb, command.facts.writesOutputRows, &command.columns,
                        bindings, results);
            return;
        }
        // The verb of a statement after the first is read from its own text.
        const QString verb
            = first ? command.facts.verb : tsql::firstWord(QString::fromUtf8(sqlite3_sql(prepared.get())));
        runPrepared(prepared, verb, first && command.facts.writesOutputRows, nullptr, bindings, results);
        first = false;
    }
}

void SqliteBackend::Impl::chooseSync(sqlite3_stmt *statement, bool writesOutputRows)
{
    // SQLite changes the level only outside a transaction. A transaction that
    // the caller begins commits with the wait, whatever it writes; inside it
    // the level stays as it began.
    if (!sqlite3_get_autocommit(session.db()))
        return;
    if (sqlite3_stmt_readonly(statement)) {
        if (QByteArray(sqlite3_sql(statement)).trimmed().left(5).compare("begin", Qt::CaseInsensitive) == 0)
            session.setFullSync(true);
        return;
    }
    // A write survives a power cut once it has run: its commit waits for the
    // disk. The output rows of a refresh are written anew by the next one, so
    // their commits do not wait.
    session.setFullSync(!writesOutputRows);
}

void SqliteBackend::Impl::runPrepared(SqliteStatement &prepared, const QString &verb, bool writesOutputRows,
                                      SqliteColumns *kept, const SqliteBindings &bindings, QList<SqlResult> &results)
{
    session.refuseAfterWatchEnded();
    // Left ready for its next run, whichever way this one ends: a statement
    // kept stepping would keep its read of the file open.
    const auto reset = qScopeGuard([this, &prepared] {
        prepared.reset();
        session.noteStatementEnd();
    });

    sqlite3_stmt *statement = prepared.get();
    if (prepared.bind(bindings) != SQLITE_OK)
        throw session.lastError();
    chooseSync(statement, writesOutputRows);
    // The first step comes before the columns are looked at: a statement kept
    // from an earlier run is prepared anew there when the schema changed
    // (a "select *" of a table that gained a column).
    int rc = sqlite3_step(statement);
    const int columnCount = sqlite3_column_count(statement);
    const bool changesRows = verb == u"insert" || verb == u"update" || verb == u"delete" || verb == u"replace"
                             || (verb == u"with" && columnCount == 0);

    if (columnCount > 0) {
        SqliteColumns once;
        SqliteColumns &columns = kept ? *kept : once;
        if (columns.staleFor(statement))
            columns.read(statement, bindings);
        SqlResult rowSet = sqlite::takeRows(statement, rc, columns, storeRows, demand);
        if (rc != SQLITE_DONE)
            throw session.lastError();
        results.append(std::move(rowSet));
    } else {
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE)
            throw session.lastError();
    }
    if (changesRows && !session.nocount())
        results.append(SqlResult::rowCount(sqlite3_changes64(session.db())));
}

void SqliteBackend::Impl::runProcedure(const tsql::Command &command, const SqliteBindings &callerBindings, int level,
                                       QList<SqlResult> &results)
{
    if (sqlite::callsServerInformation(command)) {
        results.append(sqlite::serverInformation(command, callerBindings));
        return;
    }
    const sqlite::ProcedureCall call = sqlite::procedureCall(session.db(), command, callerBindings, level);
    // SET options changed inside a procedure last until it returns, as on the
    // server.
    const auto restoreNocount = qScopeGuard([this, nocount = session.nocount()] { session.setNocount(nocount); });
    runText(call.body, call.bindings, level + 1, results);
}

SqliteBackend::SqliteBackend() : d(std::make_unique<Impl>())
{
}

SqliteBackend::~SqliteBackend() = default;

void SqliteBackend::open(const ConnectionSettings &settings)
{
    d->session.open(settings.target.server);
}

bool SqliteBackend::isOpen() const
{
    return d->session.isOpen();
}

void SqliteBackend::close()
{
    d->session.close();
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

QList<SqlResult> SqliteBackend::executeBound(const QString &statement, const QStringList &parameters,
                                             const RowDemand &demand)
{
    SqliteBindings bindings;
    bindings.reserve(parameters.size());
    for (qsizetype i = 0; i < parameters.size(); ++i)
        bindings.append({sql::parameterMarker(sql::Dialect::Sqlite, int(i + 1)), SqlValue::text(parameters[i])});
    return d->execute(statement, bindings, true, demand);
}

void SqliteBackend::reserveStatements(int count)
{
    d->session.texts().reserve(count);
}

QString SqliteBackend::expectedProductName() const
{
    return QStringLiteral("SQLite");
}

void SqliteBackend::beginWatchedTransaction()
{
    d->session.beginWatch();
}

bool SqliteBackend::watchedTransactionOpen()
{
    return d->session.watchOpen();
}

void SqliteBackend::endWatchedTransaction() noexcept
{
    d->session.endWatch();
}

int SqliteBackend::sessionId() const
{
    return d->session.sessionId();
}

void SqliteBackend::createDatabaseFile(const QString &path)
{
    if (path.isEmpty())
        throw sqlite::error(SQLITE_CANTOPEN, QStringLiteral("No file name given for the new database."));
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL: an existing file is refused even when another process makes it
    // at the same moment.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST)
            throw sqlite::error(SQLITE_CANTOPEN, QStringLiteral("The database file already exists: ") + path);
        throw sqlite::fileError(SQLITE_CANTOPEN, QStringLiteral("Cannot create the database file ") + path, error);
    }
    ::close(fd);

    // Write the header now, in WAL mode, so that the file is a database from
    // the start and not just an empty file.
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "pragma journal_mode = wal; pragma user_version = 0;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const Error failure = db ? sqlite::lastError(db) : sqlite::error(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        QFile::remove(path);
        throw failure;
    }
    sqlite3_close_v2(db);
}

} // namespace qav
