#include "data/OdbcBackend.h"

#include "platform/Error.h"

#include <sql.h>
#include <sqlext.h>

#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <vector>

namespace qav {

namespace {

const QString Source = QStringLiteral("ODBC");
const QString LineBreak = QStringLiteral("\r\n");

// QString holds UTF-16, which is what the wide ODBC calls take on every
// platform we build for (unixODBC and Windows both use 16-bit SQLWCHAR).
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be UTF-16");

SQLWCHAR *wide(const QString &text)
{
    // The ODBC prototypes are not const-correct; the driver only reads these.
    return reinterpret_cast<SQLWCHAR *>(const_cast<ushort *>(text.utf16()));
}

QString fromWide(const SQLWCHAR *text, qsizetype length)
{
    return QString(reinterpret_cast<const QChar *>(text), length);
}

struct Diagnostic
{
    QString state;
    qint64 native = 0;
    QString message;

    // Class 01 is a warning or an informational message (SQL Server's
    // "Changed database context", PRINT output), not a failure.
    bool isInformational() const { return state.startsWith(u"01"); }
};

QList<Diagnostic> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QList<Diagnostic> result;
    if (!handle)
        return result;
    std::vector<SQLWCHAR> message(512);
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message.data(),
                                      SQLSMALLINT(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(message.size())) {
            // The text did not fit: ask again with room for all of it.
            message.resize(size_t(length) + 1);
            rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message.data(), SQLSMALLINT(message.size()),
                                &length);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        length = std::clamp<SQLSMALLINT>(length, 0, SQLSMALLINT(message.size() - 1));
        result.append({fromWide(state, 5), native, fromWide(message.data(), length)});
    }
    return result;
}

QString joinedMessages(const QList<Diagnostic> &records)
{
    QStringList messages;
    for (const Diagnostic &record : records)
        messages.append(record.message);
    return messages.join(LineBreak);
}

bool connectionLost(const QList<Diagnostic> &records)
{
    return std::any_of(records.begin(), records.end(),
                       [](const Diagnostic &r) { return r.state == u"08S01" || r.state == u"08003"; });
}

// The error of a failed call: the failure records without the informational
// ones that came before them (PRINT output, warnings), numbered as the first
// failure is.
Error statementError(const QList<Diagnostic> &records, const QString &fallback)
{
    QList<Diagnostic> failures;
    for (const Diagnostic &record : records) {
        if (!record.isInformational())
            failures.append(record);
    }
    if (failures.isEmpty())
        failures = records;
    if (failures.isEmpty())
        return Error(0, fallback, Source);
    return Error(int(failures.first().native), joinedMessages(failures), Source);
}

// A value goes in braced when it could otherwise end the attribute early,
// start a braced value or lose its blanks; inside braces only "}" is special.
QString attributeValue(const QString &value)
{
    const bool braced = value.contains(u';') || value.contains(u'{') || value.contains(u'}') || value.contains(u'=')
                        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!braced)
        return value;
    QString escaped = value;
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

void wipe(QString &text)
{
    text.fill(QChar(0));
    text.clear();
}

// Frees the statement handle on every way out of execute.
class StatementHandle
{
public:
    explicit StatementHandle(SQLHDBC connection)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &m_handle))) {
            const QList<Diagnostic> records = diagnostics(SQL_HANDLE_DBC, connection);
            m_handle = SQL_NULL_HSTMT;
            m_lost = connectionLost(records);
            m_error = statementError(records, QStringLiteral("The statement could not be prepared."));
        }
    }
    ~StatementHandle()
    {
        if (m_handle)
            SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
    }
    StatementHandle(const StatementHandle &) = delete;
    StatementHandle &operator=(const StatementHandle &) = delete;

    SQLHSTMT get() const { return m_handle; }
    const std::optional<Error> &allocationError() const { return m_error; }
    bool allocationLostConnection() const { return m_lost; }

private:
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
    std::optional<Error> m_error;
    bool m_lost = false;
};

enum class ColumnKind { Boolean, Integer, Decimal, Text };

ColumnKind columnKind(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_BIT: return ColumnKind::Boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: return ColumnKind::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return ColumnKind::Decimal;
    default: return ColumnKind::Text;
    }
}

} // namespace

// The servers on which a watched transaction can be told from the next one.
enum class Server { SqlServer, Sqlite, Other };

Server serverNamed(const QString &dbmsName)
{
    if (dbmsName == u"Microsoft SQL Server")
        return Server::SqlServer;
    if (dbmsName == u"SQLite")
        return Server::Sqlite;
    return Server::Other;
}

struct OdbcBackend::Impl
{
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    int commandTimeoutSeconds = 0;
    QList<ProviderMessage> messages;
    QString dbmsName; // as the driver names its server
    // The mark that only the watched transaction holds: a lock on SQL Server,
    // a savepoint on SQLite. Empty when none is watched.
    QString watchMark;

    // Set when a failed call reports the link to the server as gone; execute
    // closes the connection once the statement handle is released.
    bool lost = false;
    std::vector<SQLWCHAR> textBuffer = std::vector<SQLWCHAR>(4096);

    void release()
    {
        if (connection) {
            if (SQLDisconnect(connection) == SQL_ERROR) {
                // An open transaction blocks the disconnect (SQLSTATE 25000):
                // roll it back as the server would when the session ends.
                SQLEndTran(SQL_HANDLE_DBC, connection, SQL_ROLLBACK);
                SQLDisconnect(connection);
            }
            SQLFreeHandle(SQL_HANDLE_DBC, connection);
            connection = SQL_NULL_HDBC;
        }
        if (environment) {
            SQLFreeHandle(SQL_HANDLE_ENV, environment);
            environment = SQL_NULL_HENV;
        }
        watchMark.clear();
    }

    QString readDbmsName()
    {
        std::vector<SQLWCHAR> name(256);
        SQLSMALLINT bytes = 0;
        if (!SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_DBMS_NAME, name.data(),
                                       SQLSMALLINT(name.size() * sizeof(SQLWCHAR)), &bytes)))
            return {};
        return fromWide(name.data(), std::clamp<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), 0, 255));
    }

    // Throws for a failed call; a success with information is checked for
    // failures hidden in it (a batch that goes on after one of its statements
    // failed reports that failure this way).
    void check(SQLRETURN rc, SQLHSTMT statement, const char *what)
    {
        if (rc == SQL_SUCCESS)
            return;
        const QList<Diagnostic> records = diagnostics(SQL_HANDLE_STMT, statement);
        if (rc == SQL_SUCCESS_WITH_INFO) {
            if (std::all_of(records.begin(), records.end(), [](const Diagnostic &r) { return r.isInformational(); }))
                return;
        }
        lost = lost || connectionLost(records);
        throw statementError(records, QStringLiteral("The driver reported a failure in %1.").arg(QLatin1String(what)));
    }

    // The whole text of a column, read in pieces so that long values arrive
    // complete; nullopt for NULL.
    std::optional<QString> readText(SQLHSTMT statement, SQLUSMALLINT column)
    {
        QString text;
        const qsizetype room = qsizetype(textBuffer.size()) - 1; // the driver adds a terminator
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(statement, column, SQL_C_WCHAR, textBuffer.data(),
                                            SQLLEN(textBuffer.size() * sizeof(SQLWCHAR)), &indicator);
            if (rc == SQL_NO_DATA)
                break; // the previous piece was the last
            check(rc == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS : rc, statement, "SQLGetData");
            if (indicator == SQL_NULL_DATA)
                return std::nullopt;
            const bool more = rc == SQL_SUCCESS_WITH_INFO
                              && (indicator == SQL_NO_TOTAL || indicator / SQLLEN(sizeof(SQLWCHAR)) > room);
            const qsizetype length = more ? room : std::clamp<qsizetype>(indicator / SQLLEN(sizeof(SQLWCHAR)), 0, room);
            text.append(fromWide(textBuffer.data(), length));
            if (!more)
                break;
        }
        return text;
    }

    SqlValue readValue(SQLHSTMT statement, SQLUSMALLINT column, ColumnKind kind)
    {
        SQLLEN indicator = 0;
        switch (kind) {
        case ColumnKind::Boolean: {
            unsigned char bit = 0;
            check(SQLGetData(statement, column, SQL_C_BIT, &bit, sizeof bit, &indicator), statement, "SQLGetData");
            return indicator == SQL_NULL_DATA ? SqlValue::null() : SqlValue::boolean(bit != 0);
        }
        case ColumnKind::Integer: {
            SQLBIGINT number = 0;
            check(SQLGetData(statement, column, SQL_C_SBIGINT, &number, sizeof number, &indicator), statement,
                  "SQLGetData");
            return indicator == SQL_NULL_DATA ? SqlValue::null() : SqlValue::integer(number);
        }
        case ColumnKind::Decimal: {
            // As text: a decimal(38) or money value keeps every digit a double
            // can hold, which a driver's own conversion does not promise.
            const std::optional<QString> text = readText(statement, column);
            if (!text)
                return SqlValue::null();
            bool ok = false;
            const double number = QLocale::c().toDouble(text->trimmed(), &ok);
            return ok ? SqlValue::decimal(number) : SqlValue::text(*text);
        }
        case ColumnKind::Text: {
            const std::optional<QString> text = readText(statement, column);
            return text ? SqlValue::text(*text) : SqlValue::null();
        }
        }
        return SqlValue::null();
    }

    SqlResult readRowSet(SQLHSTMT statement, SQLSMALLINT columnCount)
    {
        QStringList names;
        QList<ColumnKind> kinds;
        std::vector<SQLWCHAR> name(256);
        for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(columnCount); ++column) {
            SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLRETURN rc = SQLDescribeColW(statement, column, name.data(), SQLSMALLINT(name.size()), &nameLength,
                                           &sqlType, &size, &digits, &nullable);
            if (SQL_SUCCEEDED(rc) && nameLength >= SQLSMALLINT(name.size())) {
                name.resize(size_t(nameLength) + 1);
                rc = SQLDescribeColW(statement, column, name.data(), SQLSMALLINT(name.size()), &nameLength, &sqlType,
                                     &size, &digits, &nullable);
            }
            check(rc == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS : rc, statement, "SQLDescribeCol");
            names.append(fromWide(name.data(), std::clamp<SQLSMALLINT>(nameLength, 0, SQLSMALLINT(name.size() - 1))));
            kinds.append(columnKind(sqlType));
        }

        QList<QList<SqlValue>> rows;
        for (;;) {
            const SQLRETURN rc = SQLFetch(statement);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, statement, "SQLFetch");
            QList<SqlValue> row;
            row.reserve(columnCount);
            for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(columnCount); ++column)
                row.append(readValue(statement, column, kinds.at(column - 1)));
            rows.append(std::move(row));
        }
        return SqlResult::rowSet(std::move(names), std::move(rows));
    }

    // The result the statement is positioned on: a row set when it has
    // columns, otherwise the count of an insert, update or delete (drivers
    // report -1 for anything else).
    void readResult(SQLHSTMT statement, QList<SqlResult> &results)
    {
        SQLSMALLINT columnCount = 0;
        check(SQLNumResultCols(statement, &columnCount), statement, "SQLNumResultCols");
        if (columnCount > 0) {
            results.append(readRowSet(statement, columnCount));
            return;
        }
        SQLLEN count = -1;
        check(SQLRowCount(statement, &count), statement, "SQLRowCount");
        if (count != -1)
            results.append(SqlResult::rowCount(count));
    }

    // Binds each text to its "?" in order, as a varchar: the type of the
    // '...' literal that a spliced value gives, so that the server compares
    // it with its columns as it compared the literal (a Unicode parameter
    // against a varchar column would turn an index seek into a scan). The
    // texts live until the statement has run.
    void bindTexts(SQLHSTMT handle, const QStringList &parameters, std::vector<SQLLEN> &lengths)
    {
        // The longest text a varchar parameter holds; longer ones go as text.
        constexpr qsizetype LongestVarchar = 8000;
        lengths.resize(size_t(parameters.size()));
        for (qsizetype i = 0; i < parameters.size(); ++i) {
            const QString &value = parameters[i];
            lengths[size_t(i)] = SQLLEN(value.size() * qsizetype(sizeof(SQLWCHAR)));
            const SQLSMALLINT type = value.size() > LongestVarchar ? SQL_LONGVARCHAR : SQL_VARCHAR;
            check(SQLBindParameter(handle, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, type,
                                   SQLULEN(std::max<qsizetype>(value.size(), 1)), 0, wide(value), lengths[size_t(i)],
                                   &lengths[size_t(i)]),
                  handle, "SQLBindParameter");
        }
    }

    QList<SqlResult> run(const QString &text, const QStringList &parameters = {})
    {
        StatementHandle statement(connection);
        if (statement.allocationError()) {
            lost = statement.allocationLostConnection();
            throw *statement.allocationError();
        }
        const SQLHSTMT handle = statement.get();

        // Not every driver knows the attribute; running without a limit is
        // what the callers expect anyway, so a refusal is not an error.
        SQLSetStmtAttrW(handle, SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(SQLULEN(std::max(commandTimeoutSeconds, 0))), SQL_IS_UINTEGER);

        std::vector<SQLLEN> lengths;
        bindTexts(handle, parameters, lengths);
        QList<SqlResult> results;
        const SQLRETURN rc = SQLExecDirectW(handle, wide(text), SQLINTEGER(text.size()));
        if (rc == SQL_NO_DATA) {
            // A searched update or delete that touched nothing.
            results.append(SqlResult::rowCount(0));
        } else {
            check(rc, handle, "SQLExecDirect");
            readResult(handle, results);
        }
        for (;;) {
            const SQLRETURN more = SQLMoreResults(handle);
            if (more == SQL_NO_DATA)
                break;
            check(more, handle, "SQLMoreResults");
            readResult(handle, results);
        }
        return results;
    }
};

OdbcBackend::OdbcBackend() : d(std::make_unique<Impl>())
{
}

OdbcBackend::~OdbcBackend()
{
    d->release();
}

QString OdbcBackend::connectionString(const ConnectionSettings &settings)
{
    const ConnectionTarget &target = settings.target;
    return QStringLiteral("DSN=") + attributeValue(target.server) + QStringLiteral(";DATABASE=")
           + attributeValue(target.database) + QStringLiteral(";UID=") + attributeValue(target.sqlUser)
           + QStringLiteral(";PWD=") + attributeValue(target.password) + QStringLiteral(";APP=")
           + attributeValue(settings.applicationName);
}

void OdbcBackend::open(const ConnectionSettings &settings)
{
    close();
    d->messages.clear();
    d->lost = false;
    d->commandTimeoutSeconds = settings.commandTimeoutSeconds;

    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &d->environment))) {
        d->environment = SQL_NULL_HENV;
        throw Error(0, QStringLiteral("The ODBC driver manager could not be initialised."), Source);
    }
    SQLSetEnvAttr(d->environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);

    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, d->environment, &d->connection))) {
        const QList<Diagnostic> records = diagnostics(SQL_HANDLE_ENV, d->environment);
        d->connection = SQL_NULL_HDBC;
        d->release();
        throw statementError(records, QStringLiteral("The ODBC connection could not be created."));
    }
    // A driver that cannot limit the login simply waits as long as it does.
    SQLSetConnectAttrW(d->connection, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(SQLULEN(std::max(settings.loginTimeoutSeconds, 0))),
                       SQL_IS_UINTEGER);

    QString text = connectionString(settings);
    // No completed connection string is asked for: it would carry the password.
    const SQLRETURN rc = SQLDriverConnectW(d->connection, nullptr, wide(text), SQLSMALLINT(text.size()), nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT);
    wipe(text);

    QList<Diagnostic> records = diagnostics(SQL_HANDLE_DBC, d->connection);
    // Drivers do not echo the password, but a diagnostic is shown to the user,
    // so make sure. Very short passwords are left alone: masking every such
    // letter would ruin the text and give the password away all the same.
    if (settings.target.password.size() >= 4) {
        for (Diagnostic &record : records)
            record.message.replace(settings.target.password, QStringLiteral("****"));
    }

    if (!SQL_SUCCEEDED(rc)) {
        d->release();
        if (records.isEmpty())
            throw Error(0, QStringLiteral("The connection to the data source could not be opened."), Source);
        throw Error(int(records.first().native), joinedMessages(records), Source);
    }

    for (const Diagnostic &record : records)
        d->messages.append({record.isInformational() ? 0 : record.native, record.message});
    d->dbmsName = d->readDbmsName();
}

bool OdbcBackend::isOpen() const
{
    return d->connection != SQL_NULL_HDBC;
}

void OdbcBackend::close()
{
    d->release();
}

QList<ProviderMessage> OdbcBackend::openMessages() const
{
    return d->messages;
}

void OdbcBackend::clearOpenMessages()
{
    d->messages.clear();
}

QList<SqlResult> OdbcBackend::execute(const QString &statement)
{
    return executeBound(statement, {}, {});
}

QList<SqlResult> OdbcBackend::executeBound(const QString &statement, const QStringList &parameters, const RowDemand &)
{
    if (!isOpen())
        throw Error(errors::ConnectionClosed,
                    QStringLiteral("The connection cannot be used to perform this operation. "
                                   "It is either closed or invalid in this context."),
                    Source);
    d->lost = false;
    try {
        return d->run(statement, parameters);
    } catch (const Error &) {
        // The statement handle is gone by now, so the connection can go too.
        if (d->lost)
            close();
        throw;
    }
}

void OdbcBackend::beginWatchedTransaction()
{
    if (!isOpen())
        throw Error(errors::ConnectionClosed, QStringLiteral("The connection is closed."), Source);
    const QString unique = QUuid::createUuid().toString(QUuid::Id128);
    switch (serverNamed(d->dbmsName)) {
    case Server::SqlServer:
        // A lock that the transaction owns goes when the transaction ends,
        // however it ends, and no later transaction holds it.
        d->watchMark = QStringLiteral("qav-rolled-back-run-") + unique;
        d->run(QStringLiteral("begin transaction; exec sp_getapplock @Resource = N'%1', @LockMode = 'Exclusive', "
                              "@LockOwner = 'Transaction', @LockTimeout = 0")
                   .arg(d->watchMark));
        break;
    case Server::Sqlite:
        d->watchMark = QStringLiteral("qav_rolled_back_run_") + unique;
        d->run(QStringLiteral("begin transaction"));
        d->run(QStringLiteral("savepoint ") + d->watchMark);
        break;
    case Server::Other:
        throw Error(0,
                    QStringLiteral("QAV cannot tell whether a transaction is still open on %1; it rolls runs back "
                                   "on Microsoft SQL Server and SQLite only.")
                        .arg(d->dbmsName.isEmpty() ? QStringLiteral("this data source") : d->dbmsName),
                    Source);
    }
    if (!watchedTransactionOpen()) {
        endWatchedTransaction();
        throw Error(0, QStringLiteral("The transaction of a rolled-back run could not be marked."), Source);
    }
}

bool OdbcBackend::watchedTransactionOpen()
{
    if (d->watchMark.isEmpty() || !isOpen())
        return false;
    if (serverNamed(d->dbmsName) == Server::SqlServer) {
        const QList<SqlResult> results = d->run(
            QStringLiteral("select case when @@trancount > 0 and applock_mode(N'public', N'%1', N'Transaction') = "
                           "N'Exclusive' then 1 else 0 end")
                .arg(d->watchMark));
        return results.value(0).rows.value(0).value(0).integerValue() == 1;
    }
    // Releasing the savepoint keeps its changes in the transaction; it fails
    // when the transaction that made it is gone.
    try {
        d->run(QStringLiteral("release ") + d->watchMark);
    } catch (const Error &) {
        return false;
    }
    d->run(QStringLiteral("savepoint ") + d->watchMark);
    return true;
}

void OdbcBackend::endWatchedTransaction() noexcept
{
    if (d->watchMark.isEmpty() || !isOpen())
        return;
    const bool sqlServer = serverNamed(d->dbmsName) == Server::SqlServer;
    d->watchMark.clear();
    try {
        d->run(sqlServer ? QStringLiteral("if @@trancount > 0 rollback transaction")
                         : QStringLiteral("rollback transaction"));
    } catch (const Error &) {
        // No transaction was left to roll back.
    }
}

QString OdbcBackend::expectedProductName() const
{
    return QStringLiteral("Microsoft SQL Server");
}

} // namespace qav
