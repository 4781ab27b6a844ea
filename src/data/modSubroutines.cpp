/*
 * Opens and checks one shared database connection, runs statements over it and keeps a store of
 * system parameters read from it. The query helpers follow one path: SharedConnection gives the
 * open connection or tries to reconnect, run or runBound executes and logs the statement, and the
 * helper reads the first result. Start-up uses the same helpers to compare versions and look for
 * required objects, and remembers its values for a reconnect only once those checks have passed.
 * Work that can fail runs inside numbered steps of a Procedure, and a step's bool result tells
 * whether it completed, so methods go on or return a failure value.
 */
#include "data/modSubroutines.h"

#include "data/Convert.h"
#include "data/StatementLog.h"
#include "generated/qav_version.h"
#include "platform/TextRules.h"

namespace qav {

namespace {

const QString Module = QStringLiteral("modSubroutines");
const QString CrLf = QStringLiteral("\r\n");

// The iMIS login that a system manager uses to clear the host-change reminder.
const QString SystemManagerLogin = QStringLiteral("ZKYEWKQ!yz");

// Thrown when a helper holds a null connection, that is, after SharedConnection has given up. It
// is raised inside the helper's step, so it takes the same route as an error from the statement
// itself.
Error noConnection()
{
    return Error(errors::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"),
                 QString::fromLatin1(modSubroutines::LibraryName));
}

} // namespace

modSubroutines::modSubroutines(Platform &platform)
    : m_reporter(platform, QString::fromLatin1(LibraryName), QString::fromLatin1(DefaultTitle))
{
}

modSubroutines::~modSubroutines() = default;

// Ties each Procedure to this module's reporter and module name, so a method has to give only its
// own name and, where it differs from reporting, its error handling.
Procedure modSubroutines::procedure(const char *name, Procedure::OnError onError) const
{
    return Procedure(m_reporter, Module, QString::fromLatin1(name), onError);
}

// ---------------------------------------------------------------------------
// Connection management

bool modSubroutines::InitializeConnection(const QString &server, const QString &database, const QString &user,
                                          const QString &password, qint32 level)
{
    Procedure proc = procedure("InitializeConnection");
    bool result = true;
    // Closes a connection left from an earlier start and also empties m_reconnect. A start that
    // fails further down therefore leaves no values behind for a reconnect.
    proc.step(110, [&] { ReleaseConnection(); });

    const ConnectionTarget target{server, database, user, password, QString(), level};
    ConnectionSettings settings;
    proc.step(120, [&] {
        settings.target = target;
        settings.applicationName = QString::fromLatin1(ApplicationName);
        settings.loginTimeoutSeconds = 30;
        settings.commandTimeoutSeconds = 0;
    });

    // A failed open is reported by the step; the checks below are then skipped and the last step
    // releases what is left.
    const bool opened = proc.step(130, [&] { m_connection.open(settings); });
    if (!opened)
        result = false;

    if (opened) {
        proc.step(140, [&] {
            // Opening can succeed and still leave messages. Only the first one decides: a number
            // above 0 is shown and fails the start, while 0 or a negative number is treated as
            // information and the messages are discarded.
            const QList<ProviderMessage> messages = m_connection.openMessages();
            if (messages.isEmpty())
                return;
            const ProviderMessage &first = messages.first();
            if (first.number > 0) {
                m_reporter.platform().messageBox(first.description, QString::number(first.number), MessageIcon::None,
                                                 MessageButtons::Ok);
                result = false;
            } else {
                m_connection.clearOpenMessages();
            }
        });

        // The checks run their statements through SharedConnection, so they must come after the
        // open. The version check comes first, and a newer version in use ends the start before
        // the required objects are looked for.
        if (result)
            proc.step(150, [&] { result = CheckVersions(convert::roundToInt16(level)); });

        if (result) {
            proc.step(160, [&] {
                // Runs the object check here, where the connection is open but not yet accepted; a
                // false result leads to the release below, after the user has read the message.
                result = ValidateSQLPrerequisites();
                if (!result) {
                    m_reporter.platform().messageBox(
                        QStringLiteral("QAV is missing some required SQL objects and cannot operate.") + CrLf + CrLf
                            + QStringLiteral("To correct this problem, please execute QAV_install.sql in your iMIS "
                                             "database.  This script can be found in the directory where you "
                                             "installed QAV.")
                            + CrLf + CrLf
                            + QStringLiteral("You may also need to create the procedure pqav_calculate_fixed_text.  "
                                             "The file QAV_fixed_text.sql in the install directory has an example.")
                            + CrLf + CrLf + QStringLiteral("QAV will now terminate."),
                        QStringLiteral("Critical: missing objects"), MessageIcon::Critical, MessageButtons::Ok);
                }
            });
        }
    }

    // The outcome is settled in one place: the target is remembered only when every check has
    // passed, otherwise the connection is closed again. Callers can rely on true meaning that the
    // connection is open and can be reconnected.
    proc.step(170, [&] {
        if (result)
            m_reconnect = target;
        else
            ReleaseConnection();
    });
    return result;
}

bool modSubroutines::ReleaseConnection()
{
    Procedure proc = procedure("ReleaseConnection");
    proc.step(100, [&] {
        if (m_connection.isOpen())
            m_connection.close();
    });
    // Emptied even when no connection was open. Reconnect depends on this order and takes its copy
    // of the values before calling here.
    m_reconnect = {};
    return true;
}

// Returns the open connection, or null after a message. With tryReconnect set, a closed connection
// gets one Reconnect, and the call to itself with false then either finds the connection open or
// reports the loss, so this method does not loop. The pointer belongs to the module; callers must
// not delete it.
Connection *modSubroutines::SharedConnection(bool tryReconnect)
{
    if (m_connection.isOpen())
        return &m_connection;
    if (tryReconnect) {
        Reconnect();
        return SharedConnection(false);
    }
    m_reporter.message(QStringLiteral("QAV lost its connection and tried to reconnect but could not."));
    return nullptr;
}

void modSubroutines::Reconnect()
{
    // A copy is needed, not a reference: ReleaseConnection empties m_reconnect, and
    // InitializeConnection takes its texts by reference and releases again before it reads them.
    // Passing the members directly would hand it empty values.
    const ConnectionTarget values = m_reconnect;
    ReleaseConnection();
    // This is the full start-up, so the version and object checks run again, with their messages,
    // and a success stores the values anew.
    InitializeConnection(values.server, values.database, values.sqlUser, values.password, values.level);
}

// Derives the login from a user id by taking off two endings, the outer one first. With database
// PROD, "JONES_PROD_i" becomes "JONES_PROD" and then "JONES"; in the other order "_PROD" would not
// be at the end and would stay. An id without these endings is kept whole, and "sa" in exactly
// this case becomes "dbo".
void modSubroutines::CalculateAuthID(const QString &userId, const QString &database)
{
    if (userId == u"sa") {
        m_currentLogin = QStringLiteral("dbo");
        return;
    }
    QString login = RemoveRight(userId, QStringLiteral("_i"));
    login = RemoveRight(login, u'_' + database);
    m_currentLogin = login;
}

// Removes the suffix once, and only where the letter case matches. A text equal to the suffix
// gives an empty text.
QString modSubroutines::RemoveRight(const QString &text, const QString &suffix)
{
    if (suffix.isEmpty() || text.size() < suffix.size())
        return text;
    if (text.endsWith(suffix, Qt::CaseSensitive))
        return text.left(text.size() - suffix.size());
    return text;
}

// ---------------------------------------------------------------------------
// Query helpers

namespace {

// Runs a statement and writes it into the statement log with its results, or
// with the error that it ended with.
template <typename Execute>
QList<SqlResult> logged(StatementLogEntry entry, Execute &&execute)
{
    // The entry is given pointers to the local list or to the caught error, which live only as
    // long as this call, so the log must be finished with them when logStatement returns. An Error
    // is logged and thrown on unchanged for the caller's step to handle; other exception types
    // pass through unlogged.
    QList<SqlResult> results;
    try {
        results = execute();
    } catch (const Error &error) {
        entry.error = &error;
        logStatement(entry);
        throw;
    }
    entry.results = &results;
    logStatement(entry);
    return results;
}

} // namespace

// The common path for statements given as finished text. The helper name is passed to the log so
// that an entry shows which method ran the statement.
QList<SqlResult> modSubroutines::run(const char *helper, Connection *connection, const QString &statement)
{
    if (!connection)
        throw noConnection();
    return logged(StatementLogEntry{QLatin1String(helper), statement}, [&] { return connection->execute(statement); });
}

QList<SqlResult> modSubroutines::runBound(Connection *connection, const QString &statement,
                                          const QStringList &parameters, const std::function<QString()> &spelledOut,
                                          const RowDemand &demand)
{
    if (!connection)
        throw noConnection();
    // With the log off, spelledOut is not called, which saves building a text that nobody would
    // read. With it on, the text is built before the statement runs, and the log shows that text
    // while the database receives the markers and parameters.
    if (!statementLogActive())
        return connection->executeBound(statement, parameters, demand);
    return logged(StatementLogEntry{QStringLiteral("FetchRS"), spelledOut()},
                  [&] { return connection->executeBound(statement, parameters, demand); });
}

// Later results of the batch are dropped. A statement without any result gives a default
// SqlResult, so callers find out only when they read from it.
SqlResult modSubroutines::firstResult(const char *helper, Connection *connection, const QString &statement)
{
    const QList<SqlResult> results = run(helper, connection, statement);
    return results.isEmpty() ? SqlResult{} : results.first();
}

// Returns the first column of the first row as an integer. A failed statement or an unreadable
// value also gives 0, so a caller cannot tell these from a real 0 and should ask only where both
// mean the same.
qint32 modSubroutines::NumericQuery(const QString &statement)
{
    Procedure proc = procedure("NumericQuery");
    Connection *connection = nullptr;
    proc.step(100, [&] { connection = SharedConnection(true); });
    RecordSet rs;
    if (!proc.step(110, [&] { rs = RecordSet(firstResult("NumericQuery", connection, statement)); }))
        return 0; // the failed statement is reported once; there is nothing to read
    qint32 result = 0;
    proc.step(120, [&] { rs.moveFirst(); });
    proc.step(130, [&] { result = convert::toInt32(rs.value(0)); });
    proc.step(140, [&] {
        if (rs.isOpen())
            rs.close();
    });
    return result;
}

bool modSubroutines::Exec_SQL_No_Return(const QString &statement)
{
    Procedure proc = procedure("Exec_SQL_No_Return");
    Connection *connection = nullptr;
    proc.step(100, [&] { connection = SharedConnection(true); });
    return proc.step(110, [&] {
        if (!connection)
            throw noConnection();
        run("Exec_SQL_No_Return", connection, statement);
    });
}

// Returns the first column of the first row, trimmed. A failure, a result without rows and a NULL
// all give an empty text, so the caller cannot tell them apart.
QString modSubroutines::Exec_SQL_SP_String(const QString &statement)
{
    Procedure proc = procedure("Exec_SQL_SP_String");
    Connection *connection = nullptr;
    proc.step(100, [&] { connection = SharedConnection(true); });
    SqlResult first;
    if (!proc.step(110, [&] { first = firstResult("Exec_SQL_SP_String", connection, statement); }))
        return {};
    RecordSet rs(first);
    bool atEnd = true;
    if (!proc.step(120, [&] { atEnd = rs.eof(); }))
        return {}; // the first result is no row set
    if (atEnd)
        return {};
    QString result;
    proc.step(130, [&] {
        const SqlValue &value = rs.value(0);
        // NULL is turned into an empty text before the conversion, so toText is called only on a
        // real value.
        result = text::trimSpaces(value.isNull() ? QString() : convert::toText(value));
    });
    return result;
}

// Returns the first row, one text per column. The size carries meaning: no elements means that the
// statement failed or gave no row set, while a row set without rows gives as many empty texts as
// it has columns. Callers must check the size before they index.
QStringList modSubroutines::FetchStrings(const QString &statement)
{
    Procedure proc = procedure("FetchStrings");
    Connection *connection = nullptr;
    proc.step(100, [&] { connection = SharedConnection(true); });
    RecordSet rs;
    if (!proc.step(110, [&] { rs = RecordSet(firstResult("FetchStrings", connection, statement)); }))
        return {};
    QStringList strings;
    if (!proc.step(120, [&] { strings = QStringList(rs.columnCount(), QString()); }))
        return {}; // the statement gave no row set: an array without elements
    // Starts as true so that a failing eof() leaves the row unread and the texts empty.
    bool atEnd = true;
    proc.step(130, [&] { atEnd = rs.eof(); });
    if (!atEnd) {
        proc.step(140, [&] { rs.moveFirst(); });
        // Each column is its own step: one that cannot be converted stays empty and the others are
        // still read.
        for (int i = 0; i < strings.size(); ++i)
            proc.step(150, [&] { strings[i] = text::trimSpaces(convert::toText(rs.value(i))); });
    }
    proc.step(160, [&] { rs.close(); });
    return strings;
}

// After a failure the caller receives a default RecordSet, not an exception, and has to test it
// before reading.
RecordSet modSubroutines::FetchRS(const QString &statement)
{
    Procedure proc = procedure("FetchRS");
    Connection *connection = nullptr;
    proc.step(100, [&] { connection = SharedConnection(true); });
    RecordSet rs;
    proc.step(110, [&] { rs = RecordSet(firstResult("FetchRS", connection, statement)); });
    return rs;
}

RecordSet modSubroutines::FetchRS(const QString &statement, const QStringList &parameters,
                                  const std::function<QString()> &spelledOut, const RowDemand &demand)
{
    Procedure proc = procedure("FetchRS");
    Connection *connection = nullptr;
    proc.step(100, [&] { connection = SharedConnection(true); });
    RecordSet rs;
    proc.step(110, [&] {
        // Kept non-const so that the first result can be moved into the record set; moving from a
        // const list would copy it.
        QList<SqlResult> results = runBound(connection, statement, parameters, spelledOut, demand);
        rs = RecordSet(results.isEmpty() ? SqlResult{} : std::move(results.first()));
    });
    return rs;
}

// ---------------------------------------------------------------------------
// System parameter store

void modSubroutines::ReloadSystemParams()
{
    Procedure proc = procedure("ReloadSystemParams");
    Connection *connection = nullptr;
    proc.step(100, [&] { connection = SharedConnection(true); });

    RecordSet rs;
    bool ran = false;
    // Runs outside a step on purpose of the flow below: whatever is thrown, a missing connection
    // included, ends as the single System_Params message instead of a report of the error itself.
    try {
        rs = RecordSet(firstResult("ReloadSystemParams", connection,
                                   QStringLiteral("select ParameterName, ShortValue from System_Params "
                                                  "order by ParameterName")));
        ran = rs.isOpen();
    } catch (...) {
        ran = false;
    }
    if (!ran) {
        proc.step(120,
                  [&] { m_reporter.message(QStringLiteral("Error fetching System_Params"), MessageIcon::Critical); });
        // The rows and positions of an earlier load stay in place and can still answer the current
        // lookup, while the cleared flag makes the next lookup try the load again.
        m_paramsLoaded = false;
        return;
    }

    const int count = rs.rowCount();
    // With 3 rows the list has 4 pairs: indexes 0 to 2 are filled and index 3 stays empty. The
    // loop that builds the positions stops at size() - 1 and so leaves the spare pair out.
    m_params = QList<QPair<QString, QString>>(count + 1);
    for (int i = 0; i < count; ++i) {
        proc.step(140, [&] { m_params[i].first = convert::toText(rs.value(0)); });
        proc.step(150, [&] { m_params[i].second = convert::toText(rs.value(1)); });
        proc.step(160, [&] { rs.moveNext(); });
    }
    proc.step(170, [&] { rs.close(); });
    // Positions refer to the new m_params, so the old ones must go first. Inserting an existing
    // key replaces its position, which together with the query's ordering makes the later row win.
    m_paramPositions.clear();
    for (qsizetype i = 0; i < m_params.size() - 1; ++i)
        m_paramPositions.insert(m_params.at(i).first.toUpper(), i);
    m_paramsLoaded = true;
}

// Loads the store on first use and then answers from memory, ignoring letter case. The default
// stands for a name that is absent; a parameter stored with an empty value returns that empty
// value.
QString modSubroutines::SysParamsValue(const QString &name, const QString &defaultValue)
{
    Procedure proc = procedure("SysParamsValue");
    if (!m_paramsLoaded)
        proc.step(100, [&] { ReloadSystemParams(); });
    // Of two names that differ only in letter case the one sorted later wins;
    // the spare last row is never searched.
    const auto found = m_paramPositions.constFind(name.toUpper());
    if (found != m_paramPositions.constEnd())
        return m_params.at(*found).second;
    return defaultValue;
}

void modSubroutines::WriteSysParams(const QString &name, const QString &value)
{
    Procedure proc = procedure("WriteSysParams");
    const QString statement = QStringLiteral("exec pqav_WriteSystemParams ") + text::sqlLiteral(name)
                              + QStringLiteral(", ") + text::sqlLiteral(value);
    Connection *connection = nullptr;
    proc.step(110, [&] { connection = SharedConnection(true); });
    proc.step(120, [&] {
        if (!connection)
            throw noConnection();
        run("WriteSysParams", connection, statement);
    });
    // The store is read again from the database, so later lookups see what was really written.
    // This happens after a failed write too.
    proc.step(130, [&] { ReloadSystemParams(); });
}

// Only marks the store as stale; the rows are replaced when the next lookup loads them again.
void modSubroutines::EraseSysParams()
{
    m_paramsLoaded = false;
}

// ---------------------------------------------------------------------------
// Version and host-change checks

QString modSubroutines::versionText(int major, int minor, int revision)
{
    // Pads with zeros and cuts from the right: 7, 5, 42 gives "7.05.042", as "005" is cut to "05"
    // and "00042" to "042". The minor number must stay within 0 to 99 and the revision within 0 to
    // 999, since higher digits are cut off: a minor of 123 would give "23".
    return QString::number(major) + u'.' + (QStringLiteral("00") + QString::number(minor)).right(2) + u'.'
           + (QStringLiteral("000") + QString::number(revision)).right(3);
}

QString modSubroutines::thisVersionText()
{
    return versionText(QAV_VERSION_MAJOR, QAV_VERSION_MINOR, QAV_VERSION_REVISION);
}

// Returns false only when the database names a newer version than this one. A change in the host
// system leads to a message but does not affect the result.
bool modSubroutines::CheckVersions(qint16 level)
{
    Procedure proc = procedure("CheckVersions");
    bool result = true;
    const QString qav = QStringLiteral("QAV");
    const QString velquor = QStringLiteral("Velquor");

    // The two sides have different defaults, so a parameter that is missing on both sides still
    // counts as a difference and brings up the reminder.
    proc.step(100, [&] {
        const bool versionDiffers
            = SysParamsValue(QStringLiteral("ZOLT.QAV.Imis_Version"), QStringLiteral("missing-qav"))
              != SysParamsValue(QStringLiteral("System_Control.Version"), QStringLiteral("missing-imis"));
        const bool checksumDiffers
            = SysParamsValue(QStringLiteral("ZOLT.QAV.Imis_Checksum"), QStringLiteral("missing-qav"))
              != SysParamsValue(QStringLiteral("System_Control.Checksum"), QStringLiteral("missing-imis"));
        if (!versionDiffers && !checksumDiffers)
            return;
        // Levels from 8 up may clear the reminder; lower levels only get a notice and nothing is
        // written.
        if (level >= 8) {
            const MessageAnswer answer = m_reporter.platform().messageBox(
                qav + QStringLiteral(" has detected a change in iMIS version or Checksum.") + CrLf + CrLf
                    + QStringLiteral("New versions of iMIS and new modules can change the way iMIS works, which could")
                    + CrLf
                    + QStringLiteral(" cause your alerts to fail or function incorrectly.  This notification is to "
                                     "remind")
                    + CrLf
                    + QStringLiteral(" you to review your alerts for the impact of these changes.  It is recommended "
                                     "that")
                    + CrLf + QStringLiteral(" you keep this reminder in place until you have tested your alerts.")
                    + CrLf + CrLf + QStringLiteral("Do you want to clear this reminder now?"),
                QStringLiteral("Sanity Check"), MessageIcon::None, MessageButtons::YesNo);
            // Yes copies the host's present version and checksum into the stored pair, so the next
            // comparison finds them equal. With any other answer the stored values stay and the
            // reminder returns at the next check.
            if (answer == MessageAnswer::Yes) {
                WriteSysParams(
                    QStringLiteral("ZOLT.QAV.Imis_Version"),
                    SysParamsValue(QStringLiteral("System_Control.Version"), QStringLiteral("missing-imis")));
                WriteSysParams(
                    QStringLiteral("ZOLT.QAV.Imis_Checksum"),
                    SysParamsValue(QStringLiteral("System_Control.Checksum"), QStringLiteral("missing-imis")));
            }
        } else {
            m_reporter.platform().messageBox(
                QStringLiteral("A system change requires review by your System Manager.  Please log in to iMIS as ")
                    + SystemManagerLogin + QStringLiteral(" and open ") + qav
                    + QStringLiteral(" to clear this warning.  ") + qav
                    + QStringLiteral(" will operate normally, even though you are receiving this warning."),
                QStringLiteral("Non-critical warning"), MessageIcon::None, MessageButtons::Ok);
        }
    });

    QString stored;
    const QString current = thisVersionText();
    // The default makes a database without a stored version look older than any release above
    // 0.00.000, so the first such copy to start records its own version.
    proc.step(110, [&] { stored = SysParamsValue(QStringLiteral("ZOLT.QAV.Version"), QStringLiteral("0.00.000")); });

    // Compares as text, which the zero padding makes possible: "7.05.042" sorts before "7.10.001"
    // because '0' is less than '1' in the third character. The order agrees with the numbers as
    // long as the major numbers have the same count of digits.
    const int order = QString::compare(current, stored, Qt::CaseSensitive);
    if (order < 0) {
        proc.step(120, [&] {
            m_reporter.platform().messageBox(
                QStringLiteral("This version of ") + velquor + QStringLiteral(" is ") + current + u'.' + CrLf
                    + QStringLiteral("The iMIS database indicates that version ") + stored
                    + QStringLiteral(" is also in use.") + CrLf + CrLf
                    + QStringLiteral("Because that version is newer, this copy of ") + velquor
                    + QStringLiteral(" will not operate,") + CrLf
                    + QStringLiteral("on the assumption that the newer version fixes bugs or adds important features.")
                    + CrLf + QStringLiteral("Please contact your System Manager for an upgrade."),
                QStringLiteral("Newer version in use"), MessageIcon::None, MessageButtons::Ok);
        });
        return false;
    }
    // Raises the stored version, after which copies with a lower version refuse to start on this
    // database. An equal version writes nothing.
    if (order > 0)
        proc.step(130, [&] { WriteSysParams(QStringLiteral("ZOLT.QAV.Version"), current); });
    return result;
}

// ---------------------------------------------------------------------------
// Required database objects

bool modSubroutines::ValidateSQLPrerequisites()
{
    Procedure proc = procedure("ValidateSQLPrerequisites");
    bool result = true;

    if (!proc.step(100, [&] {
            const QStringList info = FetchStrings(QStringLiteral("exec sp_server_info 1"));
            // FetchStrings gives an empty list after a failure, so the size is checked before
            // index 2, the attribute's value in the procedure's row, is read. The error fails the
            // step, and the check with it.
            if (info.size() < 3)
                throw Error(errors::SubscriptOutOfRange, QStringLiteral("Subscript out of range"),
                            QString::fromLatin1(LibraryName));
            if (info.at(2) != m_connection.expectedProductName())
                result = false;
        }))
        result = false;

    struct Check
    {
        int line;
        const char *type;
        const char *name;
    };
    // The names are in small letters because the statement compares them with lower(name). U
    // stands for a user table and P for a stored procedure; a new entry also needs a step number
    // of its own.
    static const Check checks[] = {
        {110, "U", "tqav_alertdefinitions"},
        {120, "U", "tqav_alertoutput"},
        {130, "P", "pqav_writesystemparams"},
        {140, "P", "pqav_calculate_fixed_text"},
    };
    // The loop goes on after a missing object, so failures in later checks are still reported.
    for (const Check &check : checks) {
        if (!proc.step(check.line, [&] {
                const QString statement
                    = QStringLiteral(
                          "select count(*) from sysobjects where uid = 1 and type = '%1' and lower(name) = '%2'")
                          .arg(QLatin1String(check.type), QLatin1String(check.name));
                // Exactly one match is required. A failed query returns 0 from NumericQuery and
                // therefore counts as a missing object.
                if (NumericQuery(statement) != 1)
                    result = false;
            }))
            result = false;
    }
    return result;
}

} // namespace qav
