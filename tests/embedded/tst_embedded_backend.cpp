// The embedded database backend against real SQLite files: opening, the
// sequence of results a text produces, value types, errors, the session
// variables, procedures, the catalogue and ending another session.
//
// Started with "--hold-session <path>", the program opens one connection on
// that file, prints its session number and keeps it until its input closes:
// the second process of the session-number test.

#include "data/EmbeddedDatabase.h"
#include "data/SqliteBackend.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <atomic>
#include <list>
#include <mutex>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace qav;

namespace {

// An empty path leaves just the "sqlite:" prefix as the server, which is how the "no path" row of
// failedOpen asks for a database without a file.
ConnectionSettings settingsFor(const QString &path)
{
    ConnectionSettings s;
    s.target.server = QStringLiteral("sqlite:") + path;
    s.applicationName = QStringLiteral("QAV");
    return s;
}

// A compact, comparable form of a result sequence: "3" for a row count,
// "[a,b](1,x)(2,y)" for a row set.
QString describe(const QList<SqlResult> &results)
{
    QStringList parts;
    for (const SqlResult &r : results) {
        // A statement's row count stands alone, without brackets, so it cannot be confused with a
        // row set of one value, which shows as "[n](3)". A row set without rows still shows its
        // columns, and a text without results gives the empty string, which the tests compare with
        // QString().
        if (!r.isRowSet) {
            parts.append(QString::number(r.rowsAffected));
            continue;
        }
        QString s = u'[' + r.columns.join(u',') + u']';
        for (const QList<SqlValue> &row : r.rows) {
            QStringList values;
            for (const SqlValue &v : row)
                values.append(v.isNull() ? QStringLiteral("NULL") : v.toDisplayText());
            s += u'(' + values.join(u',') + u')';
        }
        parts.append(s);
    }
    return parts.join(QStringLiteral(" | "));
}

// Runs a statement, failing the test with the error's description if it throws.
#define QAV_RUN(statement) \
    do { \
        try { \
            statement; \
        } catch (const Error &e_) { \
            QFAIL(qPrintable(e_.description())); \
        } \
    } while (false)

// Gives the error that the action throws, so that a test can look at its number, text and source.
// An action that ends normally gives an error with number 0, and callers take 0 to mean success.
// Exceptions of other types pass through.
Error errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &e) {
        return e;
    }
    return Error(0, QStringLiteral("no error"), QString());
}

// The return value becomes the exit code of the child process. If the open fails, the reason goes
// to stderr, where sessionIdDiffersFromOtherProcess reads it for its failure message, and stdout
// stays empty.
int holdSession(const QString &path)
{
    SqliteBackend backend;
    try {
        backend.open(settingsFor(path));
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    std::printf("%d\n", backend.sessionId());
    // Standard output to a pipe is normally buffered in blocks. Without the flush the number would
    // stay in this process while it waits below, and the parent would run into its ten-second
    // limit.
    std::fflush(stdout);
    std::string line;
    // Blocks until the parent closes the write channel, or until a line comes in. The backend
    // lives to the end of this function, so the session number stays taken for exactly that long.
    std::getline(std::cin, line);
    return 0;
}

// Counts the disk syncs of every SQLite file of the process: a VFS that opens
// each file with the default one, in place, and gives it that file's methods
// with xSync counted on the way.
class SyncCounter
{
public:
    // The first call registers the VFS as the process's default, and nothing takes it out again,
    // so the tests that run later also open their files through it. A file opened before the first
    // call keeps its own methods and is not counted, so a test has to call this before it opens
    // its database.
    static SyncCounter &instance()
    {
        static SyncCounter counter;
        return counter;
    }
    int syncs() const { return m_syncs.load(); }

private:
    SyncCounter()
    {
        // The default VFS must be looked up before this one is registered as the default.
        // Otherwise the lookup would find the counter itself, and open() would call itself without
        // end.
        m_real = sqlite3_vfs_find(nullptr);
        // The copy takes over the size of the file object and the other methods. SQLite therefore
        // allocates as much room for a file as the default VFS needs, and open() can let that VFS
        // fill it in place.
        m_vfs = *m_real;
        m_vfs.zName = "qav_sync_counter";
        // This replaces the copied pAppData of the default VFS. That VFS still sees its own when
        // it opens a file, because open() hands it m_real and not this copy.
        m_vfs.pAppData = this;
        m_vfs.xOpen = &SyncCounter::open;
        // The 1 makes this the default VFS, so connections that name no VFS are counted without
        // any change to the backend.
        sqlite3_vfs_register(&m_vfs, 1);
    }

    // Lets the default VFS open the file and then swaps the method table it installed for a copy
    // whose xSync leads to sync(). The file object itself stays the default VFS's own, so the
    // remaining methods work on it directly.
    static int open(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *self = static_cast<SyncCounter *>(vfs->pAppData);
        const int rc = self->m_real->xOpen(self->m_real, name, file, flags, outFlags);
        // A null pMethods means that there is no open file here whose methods could be replaced,
        // so the default VFS's result goes back as it is.
        if (rc != SQLITE_OK || !file->pMethods)
            return rc;
        // Connections may open files on different threads, and both the search and the insertion
        // below use the shared list.
        std::lock_guard lock(self->m_mutex);
        // One table of methods per table of the default VFS.
        for (Methods &m : self->m_tables) {
            // The default VFS can use different tables for different files. A copy is made once
            // per table and then shared, so the list grows with the number of tables and not with
            // the number of files opened.
            if (m.original == file->pMethods) {
                file->pMethods = &m.counted;
                return rc;
            }
        }
        // The file keeps a pointer to the copy inside this element, so the element must not move
        // when later ones are added. A std::list guarantees that, where a vector would not.
        Methods &m = self->m_tables.emplace_back();
        m.original = file->pMethods;
        // The whole table is copied, including its version number, so optional methods, such as
        // those for the shared memory of a write-ahead log, remain available. Just xSync differs.
        m.counted = *file->pMethods;
        m.counted.xSync = &SyncCounter::sync;
        file->pMethods = &m.counted;
        return rc;
    }

    // The count goes up before the real sync runs, so a sync that fails is counted as well. SQLite
    // receives the result of the real one unchanged.
    static int sync(sqlite3_file *file, int flags)
    {
        SyncCounter &self = instance();
        ++self.m_syncs;
        // The file points to one of the copies, and the search goes from that copy back to the
        // table it was made from. It finds an entry because open() adds the table to the list
        // before the file can be synced.
        const sqlite3_io_methods *original = nullptr;
        {
            std::lock_guard lock(self.m_mutex);
            for (const Methods &m : self.m_tables) {
                if (&m.counted == file->pMethods)
                    original = m.original;
            }
        }
        // Called after the lock is released, so that a slow disk does not hold up opens and syncs
        // on other threads.
        return original->xSync(file, flags);
    }

    struct Methods
    {
        const sqlite3_io_methods *original = nullptr;
        sqlite3_io_methods counted{};
    };
    sqlite3_vfs *m_real = nullptr;
    sqlite3_vfs m_vfs{};
    // Guards m_tables. The counter needs no lock because it is atomic.
    std::mutex m_mutex;
    std::list<Methods> m_tables; // stable addresses
    std::atomic<int> m_syncs{0};
};

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the test it is named after. The backends are local to the tests, so they are closed before
// init() replaces the directory that holds their files.
class tst_EmbeddedBackend : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, and again for each data row of a test that
    // has them.
    void init();

    void failedOpen_data();
    void failedOpen();
    void createRefusesExistingFile();
    void resultSequence_data();
    void resultSequence();
    void nocountLastsForTheConnection();
    void valueTypes();
    void errorStopsTheText();
    void watchedEndStopsTheText_data();
    void watchedEndStopsTheText();
    void unreadableText_data();
    void unreadableText();
    void sessionFilePermissions_data();
    void sessionFilePermissions();
    void sessionFileFollowsTheDatabase();
    void syncForEveryWriteButOutputRows();
    void repeatedTextsFollowChanges();
    void sessionIdsAreUnique();
    void sessionIdDiffersFromOtherProcess();
    void identityAcrossCalls();
    void procedures();
    void procedureErrors_data();
    void procedureErrors();
    void serverInfo();
    void sysobjectsBeforeAndAfterInstall();
    void installedDatabasePassesTheChecks();
    void tsqlFunctions();
    void killEndsAnotherConnection();
    void killWhileInUse();

private:
    QString freshFile();
    std::unique_ptr<SqliteBackend> openOn(const QString &path);

    // Deleting the object deletes the directory with the databases in it, so a test leaves no
    // files for the next one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Not reset by init(), so the numbers in the file names keep rising through the whole run.
    int m_files = 0;
};

// Assigning the new directory destroys the previous one and removes its files. A test or data row
// therefore starts without the databases and session files of the one before.
void tst_EmbeddedBackend::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Gives the path of a new, empty database. The file has to be created explicitly because opening a
// missing one fails, as failedOpen checks. The counter keeps the names apart when a test needs
// several files, for example db1.sqlite and db2.sqlite.
QString tst_EmbeddedBackend::freshFile()
{
    const QString path = m_dir->filePath(QStringLiteral("db%1.sqlite").arg(++m_files));
    SqliteBackend::createDatabaseFile(path);
    return path;
}

// An open that fails throws its Error through here to the caller. The caller owns the backend, and
// destroying it ends the session, on which sessionFileFollowsTheDatabase relies.
std::unique_ptr<SqliteBackend> tst_EmbeddedBackend::openOn(const QString &path)
{
    auto backend = std::make_unique<SqliteBackend>();
    backend->open(settingsFor(path));
    return backend;
}

void tst_EmbeddedBackend::failedOpen_data()
{
    QTest::addColumn<QString>("name");    // file in the test directory; empty: none
    QTest::addColumn<QByteArray>("content"); // written to it first unless empty
    QTest::addColumn<int>("number");

    QTest::newRow("missing file") << "missing.db" << QByteArray() << 14;      // SQLITE_CANTOPEN
    QTest::newRow("no path") << "" << QByteArray() << 14;
    // 4096 bytes are more than the 100-byte header of an SQLite file, so the refusal comes from
    // the content and not from a file that is too short.
    QTest::newRow("not a database") << "text.db" << QByteArray(4096, 'x') << 26; // SQLITE_NOTADB
}

void tst_EmbeddedBackend::failedOpen()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, number);

    const QString path = name.isEmpty() ? QString() : m_dir->filePath(name);
    // The file is closed at the end of this block, which writes out its buffer before SQLite reads
    // it.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    SqliteBackend backend;
    const Error e = errorOf([&] { backend.open(settingsFor(path)); });
    QCOMPARE(e.number(), number);
    QCOMPARE(e.source(), QStringLiteral("SQLite"));
    // A failed open must leave the object closed and without messages from the attempt, so that it
    // does not look like a usable session.
    QVERIFY(!backend.isOpen());
    QCOMPARE(backend.openMessages().size(), 0);
    if (content.isEmpty() && !path.isEmpty())
        QVERIFY(!QFile::exists(path)); // never created by an open
}

void tst_EmbeddedBackend::createRefusesExistingFile()
{
    const QString path = freshFile();
    auto db = openOn(path);
    // The table is the mark by which the test recognises the database later. Had the second
    // creation emptied the file, the count below would fail with "no such table" instead of giving
    // 0.
    db->execute(QStringLiteral("create table t(a)"));
    db->close();

    const Error again = errorOf([&] { SqliteBackend::createDatabaseFile(path); });
    QCOMPARE(again.source(), QStringLiteral("SQLite"));
    QVERIFY(again.description().contains(QStringLiteral("exists")));
    // The existing database is left as it was.
    db = openOn(path);
    QCOMPARE(describe(db->execute(QStringLiteral("select count(*) as n from t"))), QStringLiteral("[n](0)"));

    // The directory does not exist, and creating a database must report that with an error instead
    // of making the directories. The test leaves the exact number open.
    const QString nowhere = m_dir->filePath(QStringLiteral("no/such/dir/x.db"));
    QVERIFY(errorOf([&] { SqliteBackend::createDatabaseFile(nowhere); }).number() != 0);
}

void tst_EmbeddedBackend::resultSequence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The inserts report 1 and 2 rows. The update changes the rows with a = 2 and a = 3, so it
    // reports 2. The select finds nothing above 5 but still gives its columns, the count is 3, and
    // the last delete takes one row.
    QTest::newRow("row counts and row sets in order")
        << "insert into t values (1, 'x'); insert into t values (2, 'y'), (3, 'z'); update t set b = 'w' where a > 1;"
           "select a, b from t where a > 5; select count(*) as n from t; delete from t where a = 3"
        << "1 | 2 | 2 | [a,b] | [n](3) | 1";
    // Statements that neither change rows nor return any leave no entry at all, not even a 0. That
    // differs from the update in the next row, which matched nothing and does report 0.
    QTest::newRow("statements without results") << "create table u(c); drop table u; pragma user_version = 3"
                                                << "";
    QTest::newRow("update of no row") << "update t set b = 'q' where a = 99" << "0";
    // NOCOUNT hides the count of the insert but not the row set of the select. The delete runs
    // after it is off again and reports the one row that was inserted.
    QTest::newRow("nocount on and off")
        << "set nocount on; insert into t values (4, 'n'); select a from t; set nocount off; delete from t"
        << "[a](4) | 1";
    // The SET statement ends at the line break here. The insert after it must still be recognised
    // as a statement of its own, and its count is hidden.
    QTest::newRow("nocount without semicolon") << "set nocount on\ninsert into t values (5, 'n')\n" << "";
    // T-SQL lets INTO and FROM be left out, which SQLite's own grammar does not. Three inserts and
    // one delete give four times 1, the rows 2 and 3 remain, and the last delete reports 2.
    QTest::newRow("without into and from")
        << "insert t values (1, 'a'); insert t(a, b) values (2, 'b'); insert t select 3, 'c'; delete t where a = 1;"
           "select a from t order by a; delete t"
        << "1 | 1 | 1 | 1 | [a](2)(3) | 2";
    QTest::newRow("column names as given") << "select 1 as [Mixed Case], a, b AS Other from t" << "[Mixed Case,a,Other]";
    // Blanks alone are a valid text that does nothing, while a text of no characters is an error,
    // as the "empty" row of unreadableText_data shows.
    QTest::newRow("only blanks") << " \t\r\n " << "";
    QTest::newRow("only comments") << "-- nothing\n/* at all */ ;" << "";
}

void tst_EmbeddedBackend::resultSequence()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The table starts empty for each row of data, so the expected counts depend on nothing but
    // the row's own text.
    auto db = openOn(freshFile());
    db->execute(QStringLiteral("create table t(a integer, b text)"));
    QCOMPARE(describe(db->execute(text)), expected);
}

void tst_EmbeddedBackend::nocountLastsForTheConnection()
{
    const QString path = freshFile();
    auto db = openOn(path);
    db->execute(QStringLiteral("create table t(a)"));
    // The setting is made in one call and must still hold in the next, so it belongs to the
    // connection and not to the text that contained it.
    QCOMPARE(describe(db->execute(QStringLiteral("set nocount on"))), QString());
    QCOMPARE(describe(db->execute(QStringLiteral("insert into t values (1)"))), QString());
    // Another connection has its own setting.
    auto other = openOn(path);
    QCOMPARE(describe(other->execute(QStringLiteral("insert into t values (2)"))), QStringLiteral("1"));
    // A new open is a new session.
    db->close();
    // The same object is opened again after NOCOUNT was on. The count of 1 that follows shows that
    // the setting did not outlive the session.
    db->open(settingsFor(path));
    QCOMPARE(describe(db->execute(QStringLiteral("insert into t values (3)"))), QStringLiteral("1"));
}

void tst_EmbeddedBackend::valueTypes()
{
    auto db = openOn(freshFile());
    const QString unicode = QString::fromUtf8("Grüße, 日本, 😀 'quoted'");
    // The declared types bit and BOOLEAN matter. SQLite stores 1 and 0 as plain integers, and the
    // declaration is what sets f and g apart from i, although all three hold whole numbers.
    db->execute(QStringLiteral("create table v(i integer, r real, f bit, g BOOLEAN, s text, n text, b blob)"));
    // Quotes inside the literal are doubled, so 'quoted' arrives in the statement as ''quoted''
    // and is stored with single quotes. The blob holds the two bytes c3 a9, the UTF-8 form of é,
    // and is expected back as text.
    db->execute(QStringLiteral("insert into v values (42, 2.5, 1, 0, '%1', null, x'c3a9')")
                    .arg(QString(unicode).replace(u'\'', QStringLiteral("''"))));

    // The expression f + 0 has no declared column type, so the same stored 1 that reads as true
    // from f must come back as the integer 1 from sum.
    const QList<SqlResult> results = db->execute(QStringLiteral("select i, r, f, g, s, n, b, f + 0 as sum, 7 as seven from v"));
    QCOMPARE(results.size(), 1);
    const QList<QList<SqlValue>> expected{{SqlValue::integer(42), SqlValue::decimal(2.5), SqlValue::boolean(true),
                                           SqlValue::boolean(false), SqlValue::text(unicode), SqlValue::null(),
                                           SqlValue::text(QString::fromUtf8("é")), SqlValue::integer(1),
                                           SqlValue::integer(7)}};
    QCOMPARE(results.first().rows, expected);
}

void tst_EmbeddedBackend::errorStopsTheText()
{
    auto db = openOn(freshFile());
    db->execute(QStringLiteral("create table t(a integer primary key)"));

    // The first insert stands although a later statement fails, and the last insert must not run.
    // The final select shows both: it finds the row 1 and no row 2.
    Error e = errorOf([&] {
        db->execute(QStringLiteral("insert into t values (1); select * from no_such_table; insert into t values (2)"));
    });
    QCOMPARE(e.number(), 1); // SQLITE_ERROR
    QCOMPARE(e.description(), QStringLiteral("no such table: no_such_table"));
    QCOMPARE(e.source(), QStringLiteral("SQLite"));

    // The number is SQLite's extended result code.
    e = errorOf([&] { db->execute(QStringLiteral("insert into t values (1)")); });
    // Extended codes carry the basic code in the low byte: 1555 is 19 (SQLITE_CONSTRAINT) plus 6
    // times 256. The basic code alone would not tell a primary key from other constraints.
    QCOMPARE(e.number(), 1555); // SQLITE_CONSTRAINT_PRIMARYKEY
    QVERIFY(e.description().contains(QStringLiteral("UNIQUE constraint failed")));

    // An error ends the text but not the connection, so the same object must go on working.
    QVERIFY(db->isOpen());
    QCOMPARE(describe(db->execute(QStringLiteral("select a from t"))), QStringLiteral("[a](1)"));
}

void tst_EmbeddedBackend::watchedEndStopsTheText_data()
{
    // A commit of a transaction that wrote nothing calls no commit hook: the
    // statement after it is refused all the same, not left to autocommit.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("commit, nothing written") << "commit transaction; insert into log values (1)"
                                             << "A statement before this one ended";
    // Here the transaction did write, so the commit itself is turned into a rollback and the
    // message differs from the other two rows, where the statement after the end is the one
    // refused.
    QTest::newRow("commit after a write") << "insert into t values (1); commit transaction; insert into log values (1)"
                                          << "rolled it back instead of committing it";
    QTest::newRow("rollback") << "insert into t values (1); rollback transaction; insert into log values (1)"
                              << "A statement before this one ended";
}

// Starts a transaction that the backend watches and runs a text that tries to end it. The text
// must fail, and nothing it wrote may remain.
void tst_EmbeddedBackend::watchedEndStopsTheText()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    auto db = openOn(freshFile());
    // The tables are made before the watched transaction begins, so its rollback cannot take them
    // away and the counts at the end can be read.
    db->execute(QStringLiteral("create table t(a); create table log(a)"));
    db->beginWatchedTransaction();
    const Error e = errorOf([&] { db->execute(text); });
    QVERIFY2(e.description().contains(message), qPrintable(e.description()));
    QVERIFY(!db->watchedTransactionOpen());
    // Called although the text has already ended the transaction. The select that follows must
    // then run as an ordinary statement.
    db->endWatchedTransaction();
    // The first 0 shows that the write to t was undone, the second that the insert into log after
    // the commit or rollback did not run.
    QCOMPARE(describe(db->execute(QStringLiteral("select count(*) as n from t union all select count(*) from log"))),
             QStringLiteral("[n](0)(0)"));
}

void tst_EmbeddedBackend::unreadableText_data()
{
    // Through the connection object, which refuses a NUL for every backend;
    // the embedded backend itself refuses the empty text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parameters"); // bound when there are any
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("source");

    const QChar nul(0);
    const QString embedded = QStringLiteral("SQLite");
    QTest::newRow("empty") << QString() << QStringList() << 21 << "The statement text is empty." << embedded;
    // The position counts from 1. In "select 'a" there are nine characters before the NUL, so the
    // message names 10. The check does not depend on SQL syntax: a NUL in a literal, in a comment
    // or after the statement is refused alike.
    const QString nulMessage = QStringLiteral("The statement holds a NUL character (at character %1), which cannot "
                                              "be handed to the database.");
    const QString connection = QStringLiteral("QAV.Connection");
    QTest::newRow("NUL in a literal") << QStringLiteral("select 'a%1b'").arg(nul) << QStringList() << 3001
                                      << nulMessage.arg(10) << connection;
    QTest::newRow("NUL after the statement") << QStringLiteral("select 1 %1").arg(nul) << QStringList() << 3001
                                             << nulMessage.arg(10) << connection;
    QTest::newRow("NUL in a comment") << QStringLiteral("select 1 -- %1").arg(nul) << QStringList() << 3001
                                      << nulMessage.arg(13) << connection;
    QTest::newRow("NUL only") << QString(nul) << QStringList() << 3001 << nulMessage.arg(1) << connection;
    // The text before the NUL is "exec ", the 25 letters and underscores of the procedure name, a
    // blank, the quote and the 1, together 33 characters. The message therefore names 34.
    QTest::newRow("NUL in an argument") << QStringLiteral("exec pqav_calculate_fixed_text '1%1', 'u'").arg(nul)
                                        << QStringList() << 3001 << nulMessage.arg(34) << connection;
    const auto marker = [](int index) { return sql::parameterMarker(sql::Dialect::Sqlite, index); };
    // The position is counted within the value and not within the statement: "ab" comes before the
    // NUL, so it is 3. The first value is harmless, which shows that the later ones are looked at
    // as well.
    QTest::newRow("NUL in a bound value") << QStringLiteral("select %1 as a, %2 as b").arg(marker(1), marker(2))
                                          << QStringList{QStringLiteral("1"), QStringLiteral("ab%1").arg(nul)} << 3001
                                          << nulMessage.arg(3) << connection;
}

void tst_EmbeddedBackend::unreadableText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parameters);
    QFETCH(int, number);
    QFETCH(QString, message);
    QFETCH(QString, source);
    // The checks for NUL belong to Connection, so this test goes through it, while most others use
    // SqliteBackend directly.
    Connection connection;
    QAV_RUN(connection.open(settingsFor(freshFile())));
    // Fails at once, without running anything, and the connection goes on.
    const Error e = errorOf([&] {
        if (parameters.isEmpty())
            connection.execute(text);
        else
            connection.executeBound(text, parameters);
    });
    QCOMPARE(e.number(), number);
    QCOMPARE(e.description(), message);
    QCOMPARE(e.source(), source);
    // The text was refused before it reached the database, so the connection must still be open
    // and able to run the next one.
    QVERIFY(connection.isOpen());
    QCOMPARE(describe(connection.execute(QStringLiteral("select 1 as one"))), QStringLiteral("[one](1)"));
}

void tst_EmbeddedBackend::sessionFilePermissions_data()
{
    QTest::addColumn<int>("databaseMode");
    QTest::addColumn<int>("umask");
    // If the umask alone decided, a file created with 0666 would end up as 0600 here and as 0644
    // in the second row, and other users could not write to it. In the third row the danger is the
    // reverse: with umask 0 the file could come out more open than the database's 0600.
    QTest::newRow("group may write, strict umask") << 0660 << 0077;
    QTest::newRow("everyone may write, usual umask") << 0666 << 0022;
    QTest::newRow("owner only, open umask") << 0600 << 0;
}

void tst_EmbeddedBackend::sessionFilePermissions()
{
    // Every user who may write the database must be able to take a session
    // number, so the file beside it is made with the database's permissions,
    // whatever the umask of the first process to open it.
    QFETCH(int, databaseMode);
    QFETCH(int, umask);
    const QString path = freshFile();
    // chmod is not subject to the umask, so the database has exactly the mode of the row whatever
    // umask the test run was started with.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(databaseMode)) == 0);
    // The umask belongs to the whole process. It is put back straight after the open and before
    // the first check, because a failing check returns from the function. errorOf catches the
    // Error of a failed open, so the restore is reached then too.
    const mode_t previous = ::umask(mode_t(umask));
    std::unique_ptr<SqliteBackend> db;
    const Error e = errorOf([&] { db = openOn(path); });
    ::umask(previous);
    QCOMPARE(e.number(), 0);
    struct stat sessionFile = {};
    // The session file lies beside the real database file, so links in the path of the temporary
    // directory have to be resolved before the suffix is added.
    QVERIFY(::stat(QFile::encodeName(QFileInfo(path).canonicalFilePath() + "-spid").constData(), &sessionFile) == 0);
    // st_mode also holds the file type, and the mask leaves just the nine permission bits for the
    // comparison.
    QCOMPARE(int(sessionFile.st_mode & 0777), databaseMode);
}

void tst_EmbeddedBackend::sessionFileFollowsTheDatabase()
{
    // A database shared while a session is open: the next start gives the
    // session file the database's new permissions; the last session to close
    // removes the file, so that the next start makes it anew.
    const QString path = freshFile();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    const QByteArray sessionFile = QFile::encodeName(QFileInfo(path).canonicalFilePath() + "-spid");
    // Gives the permission bits of the session file, or -1 if it does not exist, so that one
    // comparison covers both its presence and its mode.
    auto modeOf = [&] {
        struct stat file = {};
        return ::stat(sessionFile.constData(), &file) == 0 ? int(file.st_mode & 0777) : -1;
    };
    auto first = openOn(path);
    QCOMPARE(modeOf(), 0644);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    auto second = openOn(path);
    QCOMPARE(modeOf(), 0666);
    QVERIFY(first->sessionId() != second->sessionId());
    // Destroying a backend closes its session. The second one still holds its number, so the file
    // has to stay until that session has gone too.
    first.reset();
    QCOMPARE(modeOf(), 0666); // still in use
    second.reset();
    QCOMPARE(modeOf(), -1);
    auto third = openOn(path);
    QCOMPARE(modeOf(), 0666);
}

void tst_EmbeddedBackend::syncForEveryWriteButOutputRows()
{
    // A refresh writes and reads the connection's output rows without
    // waiting for the disk; any other write (the rules, the system
    // parameters, an action's change of the host's data) is on the disk once
    // its statement has run.
    SyncCounter &counter = SyncCounter::instance();
    const QString path = m_dir->filePath(QStringLiteral("installed.db"));
    embedded::createDatabase(path);
    auto db = openOn(path);

    // The statements of one refresh cycle: clear this session's output rows, add one, read them,
    // and call the procedure that works on them. The tests below expect no sync from any of the
    // four.
    const QStringList refresh{
        QStringLiteral("delete from tqav_AlertOutput where OWNER_SPID = @@spid"),
        QStringLiteral("insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Keyword, Description) "
                       "values (@@spid, '1', 'k', 'd')"),
        QStringLiteral("select * from tqav_AlertOutput where OWNER_SPID = @@spid"),
        QStringLiteral("exec pqav_calculate_fixed_text '1', 'CLERK'"),
    };
    // Gives the number of syncs that a statement caused. A failed statement gives -1, which
    // neither the comparison with 0 nor the check for more than 0 accepts, so an error cannot pass
    // for "no sync".
    auto syncsOf = [&](const QString &statement) {
        const int before = counter.syncs();
        const Error e = errorOf([&] { db->execute(statement); });
        if (e.number() != 0) {
            qWarning("%s: %s", qPrintable(statement), qPrintable(e.description()));
            return -1;
        }
        return counter.syncs() - before;
    };
    // The first write to a new write-ahead log syncs its header, once; so do
    // the checkpoints that SQLite runs after every thousand or so pages.
    for (const QString &statement : refresh)
        QVERIFY(syncsOf(statement) >= 0);
    // The second round repeats the sequence after other writes have run, so it shows that waiting
    // for the disk is chosen anew for each text and does not stick after the first switch.
    for (int round = 0; round < 2; ++round) {
        for (const QString &statement : refresh)
            QCOMPARE(syncsOf(statement), 0);

        QVERIFY(syncsOf(QStringLiteral("insert tqav_AlertDefinitions (CRITERIA, ENABLED, DESCRIPTION, ALERT_TYPE, "
                                       "ALERT_ID, RuleGroup) values ('select 1', 1, 'd', 'SQL', 'a', '')"))
                > 0);
        // The brackets and the lower-case name denote the same table as above. A write must reach
        // the disk however its table is spelled.
        QVERIFY(syncsOf(QStringLiteral("update [tqav_alertdefinitions] set ENABLED = 0")) > 0);
        QVERIFY(syncsOf(QStringLiteral("delete tqav_AlertDefinitions where SEQN = (select max(SEQN) from tqav_AlertDefinitions)")) > 0);
        // The write is inside the procedure's body, so it cannot be told from the calling text,
        // which names no table.
        QVERIFY(syncsOf(QStringLiteral("exec pqav_WriteSystemParams 'ZOLT.QAV.Version', '9.%1'").arg(round)) > 0);

        // Creating a table must be synced too, and the refresh after it must be back at 0 at once,
        // although the schema has changed in between.
        QVERIFY(syncsOf(QStringLiteral("create table HostData%1 (ID varchar(10), CITY varchar(20))").arg(round)) > 0);
        for (const QString &statement : refresh)
            QCOMPARE(syncsOf(statement), 0);
        QVERIFY(syncsOf(QStringLiteral("insert HostData%1 values ('1', 'a')").arg(round)) > 0);
        // The text starts with a write to the output rows, which needs no sync, and goes on to the
        // host's table, which does. The first statement must not decide for the rest.
        QVERIFY(syncsOf(QStringLiteral("delete from tqav_AlertOutput where OWNER_SPID = @@spid; "
                                       "update HostData%1 set CITY = 'b' where ID = '1'")
                            .arg(round))
                > 0);
        // Output rows and host data are written in one transaction. The commit that covers both
        // has to be synced, even though the statements around the update touch just output rows.
        QVERIFY(syncsOf(QStringLiteral("begin transaction; insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, "
                                       "Keyword, Description) values (@@spid, '1', 'k', 'd'); "
                                       "update HostData%1 set CITY = 'c'; "
                                       "delete from tqav_AlertOutput where OWNER_SPID = @@spid; commit")
                            .arg(round))
                > 0);
        QVERIFY(syncsOf(QStringLiteral("delete HostData%1").arg(round)) > 0);
    }
}

void tst_EmbeddedBackend::repeatedTextsFollowChanges()
{
    // The same text run again must see what changed in between: the schema
    // (on this connection or another), the data, the file behind the
    // connection, the values a procedure passes.
    const QString path = freshFile();
    auto db = openOn(path);
    auto other = openOn(path);
    // The star is resolved to columns when the statement is prepared. If a prepared statement were
    // reused unchanged after a schema change, it would show the old columns.
    const QString all = QStringLiteral("select * from t");
    QAV_RUN(db->execute(QStringLiteral("create table t(a)")));
    QCOMPARE(describe(db->execute(all)), QStringLiteral("[a]"));
    QAV_RUN(db->execute(QStringLiteral("alter table t add column b")));
    QAV_RUN(db->execute(QStringLiteral("insert into t values (1, 2)")));
    QCOMPARE(describe(db->execute(all)), QStringLiteral("[a,b](1,2)"));
    // The change comes from the other connection, so db gets no sign of it except through the
    // file. The table even keeps its name while its column changes from a and b to c.
    QAV_RUN(other->execute(QStringLiteral("drop table t; create table t(c text); insert into t values ('x')")));
    QCOMPARE(describe(db->execute(all)), QStringLiteral("[c](x)"));
    QAV_RUN(other->execute(QStringLiteral("drop table t")));
    QCOMPARE(errorOf([&] { db->execute(all); }).description(), QStringLiteral("no such table: t"));

    // Parameters a procedure does not pass are NULL on every run.
    QAV_RUN(db->execute(QStringLiteral(
        "create table qav_procedures (name text collate nocase primary key, parameters text, body text);"
        "insert into qav_procedures values ('p', '@x, @y', 'select @x as x, @y as y')")));
    // SQLite keeps the values bound to a statement when it is reset. After the call with 1 and 2,
    // a reused statement would still hold 2 for @y, while the call with 3 alone must give NULL.
    QCOMPARE(describe(db->execute(QStringLiteral("exec p 1, 2"))), QStringLiteral("[x,y](1,2)"));
    QCOMPARE(describe(db->execute(QStringLiteral("exec p 3"))), QStringLiteral("[x,y](3,NULL)"));

    // Another file behind the same connection object.
    const QString second = freshFile();
    // The temporary backend is destroyed at the end of the statement, so the second file is closed
    // again before db opens it.
    QAV_RUN(openOn(second)->execute(QStringLiteral("create table t(z); insert into t values (9)")));
    db->close();
    db->open(settingsFor(second));
    QCOMPARE(describe(db->execute(all)), QStringLiteral("[z](9)"));

    // More texts than the connection keeps: the oldest make way, and each
    // runs as it should when it comes again.
    for (int round = 0; round < 2; ++round) {
        // Round two starts again with "select 0 as n" after 79 other texts have run since. Each
        // text returns its own number, so a mix-up of kept statements would show in the value.
        for (int i = 0; i < 80; ++i)
            QCOMPARE(describe(db->execute(QStringLiteral("select %1 as n").arg(i))), QStringLiteral("[n](%1)").arg(i));
    }
}

void tst_EmbeddedBackend::sessionIdsAreUnique()
{
    const QString path = freshFile();
    auto first = openOn(path);
    auto second = openOn(path);
    // Another spelling of the same file still meets the same sessions.
    auto third = std::make_unique<SqliteBackend>();
    // The path contains "/./" and so differs as a string from the one the first two used. Numbers
    // that were given out by the text of the path would collide here.
    third->open(settingsFor(QDir(m_dir->path()).filePath(QStringLiteral("./") + QFileInfo(path).fileName())));

    // A set drops duplicates, so a size of 3 means that the three numbers differ.
    const QList<int> ids{first->sessionId(), second->sessionId(), third->sessionId()};
    QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), 3);
    for (int id : ids)
        QVERIFY(id >= 51);
    QCOMPARE(describe(second->execute(QStringLiteral("select @@SPID"))),
             QStringLiteral("[@@SPID](%1)").arg(second->sessionId()));

    // A closed session's number is free again.
    const int freed = first->sessionId();
    first->close();
    QCOMPARE(first->sessionId(), 0);
    auto fourth = openOn(path);
    QCOMPARE(fourth->sessionId(), freed);

    // A connection on another file may have the same number.
    auto elsewhere = openOn(freshFile());
    // Nobody else has this file open, so the session gets the lowest number, 51. That the same
    // number is in use on the first file does not matter.
    QCOMPARE(elsewhere->sessionId(), 51);
}

void tst_EmbeddedBackend::sessionIdDiffersFromOtherProcess()
{
    const QString path = freshFile();
    auto mine = openOn(path);

    QProcess child;
    // Runs this same program again, and main() turns to holdSession() because of the option. A
    // second process is needed because sessions of one process could be told apart in memory
    // alone.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-session"), path});
    QVERIFY(child.waitForStarted());
    // Waits up to ten seconds for the number. It comes after the child has opened the database, so
    // from here on the child's session is known to exist.
    QVERIFY2(child.waitForReadyRead(10000), child.readAllStandardError().constData());
    bool ok = false;
    const int childId = child.readLine().trimmed().toInt(&ok);
    QVERIFY(ok);

    auto another = openOn(path);
    QCOMPARE(QSet<int>({mine->sessionId(), childId, another->sessionId()}).size(), 3);

    // Sessions of other processes cannot be ended from here.
    const Error e = errorOf([&] { mine->execute(QStringLiteral("kill %1").arg(childId)); });
    QCOMPARE(e.description(), QStringLiteral("Process ID %1 is not an active process ID.").arg(childId));

    // Closing the channel ends the child's input, so its getline returns and it exits with 0.
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
    // Its number is free once it has gone.
    another->close();
    auto reused = openOn(path);
    auto reused2 = openOn(path);
    QVERIFY(reused->sessionId() == childId || reused2->sessionId() == childId);
}

void tst_EmbeddedBackend::identityAcrossCalls()
{
    const QString path = m_dir->filePath(QStringLiteral("installed.db"));
    embedded::createDatabase(path);
    auto db = openOn(path);
    for (int i = 0; i < 2; ++i) {
        db->execute(QStringLiteral("insert tqav_AlertDefinitions(CRITERIA, ENABLED, DESCRIPTION, ALERT_TYPE, ALERT_ID, "
                                   "RuleGroup) values ('select 1', 1, 'd', 'SQL', 'A%1', '')")
                        .arg(i));
    }
    // Read in a call of its own, after the inserts have finished, so the value must last beyond
    // the text that produced it.
    const QList<SqlResult> identity = db->execute(QStringLiteral("select @@identity"));
    const QList<SqlResult> last = db->execute(QStringLiteral("select max(SEQN) from tqav_AlertDefinitions"));
    QCOMPARE(identity.first().columns, QStringList{"@@identity"});
    QCOMPARE(identity.first().rows, last.first().rows);
    // SEQN starts at 1 in a newly installed database, so the second insert has the number 2. The
    // value has to be an integer and not its text.
    QCOMPARE(identity.first().rows.first().first(), SqlValue::integer(2));
    // ENABLED is a bit column: a truth value.
    QCOMPARE(describe(db->execute(QStringLiteral("select ENABLED from tqav_AlertDefinitions where SEQN = 1"))),
             QStringLiteral("[ENABLED](True)"));
}

void tst_EmbeddedBackend::procedures()
{
    auto db = openOn(freshFile());
    // p_Add declares @Name and @value but its body uses @name and @VALUE, so variables must match
    // in any case. p_quiet inserts a row for 'q' and then calls p_add, which inserts another, so
    // p_add counts 2. Neither insert reports its count because NOCOUNT, set by the caller, holds
    // in the nested call, while the insert after the exec reports 1 again.
    db->execute(QStringLiteral(
        "create table qav_procedures (name text collate nocase primary key, parameters text, body text);"
        "create table t(a text, b text);"
        "insert into qav_procedures values ('p_Add', '@Name, @value',"
        " 'insert into t values (@name, @VALUE); select count(*) as n from t where a = @name; select @value as v');"
        "insert into qav_procedures values ('p_quiet', '@x', 'set nocount on; insert into t values (@x, null);"
        " exec p_add @x, ''nested''');"
        "insert into qav_procedures values ('p_none', '', 'select 1 as one');"));

    // Arguments with quotes and separators go in as given; parameter names and
    // the procedure name match in any letter case.
    QCOMPARE(describe(db->execute(QStringLiteral("EXEC P_ADD 'O''Brien', 'x;y, z'"))),
             QStringLiteral("1 | [n](1) | [v](x;y, z)"));
    // Named arguments may come in another order than the declaration. The number 2.5 goes in
    // without quotes, and the N prefix marks a Unicode literal and is not part of the value.
    QCOMPARE(describe(db->execute(QStringLiteral("execute p_add @value = 2.5, @name = N'Grüße'"))),
             QString::fromUtf8("1 | [n](1) | [v](2.5)"));
    // Missing arguments are NULL; statements after an exec still run.
    QCOMPARE(describe(db->execute(QStringLiteral("exec p_add 'only'; select count(*) as c from t where b is null"))),
             QStringLiteral("1 | [n](1) | [v](NULL) | [c](1)"));
    // NOCOUNT set inside a procedure holds for its body (and what it calls)
    // and ends with it.
    QCOMPARE(describe(db->execute(QStringLiteral("exec p_quiet 'q'; insert into t values ('after', null)"))),
             QStringLiteral("[n](2) | [v](nested) | 1"));
    // An empty parameter list and a call without arguments.
    QCOMPARE(describe(db->execute(QStringLiteral("exec p_none"))), QStringLiteral("[one](1)"));
}

void tst_EmbeddedBackend::procedureErrors_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown") << "exec p_missing 1" << "Could not find stored procedure 'p_missing'.";
    QTest::newRow("too many") << "exec p_one 1, 2" << "Procedure or function p_one has too many arguments specified.";
    QTest::newRow("unknown name") << "exec p_one @y = 1" << "@y is not a parameter for procedure p_one.";
    // @z stands as an argument, not as a parameter name, and nothing has given it a value, so the
    // call fails before the procedure runs.
    QTest::newRow("undeclared variable") << "exec p_one @z" << "Must declare the scalar variable \"@z\".";
    // p_self does nothing but call itself. The limit on nesting must end this with an ordinary
    // error before the calls exhaust the stack.
    QTest::newRow("endless recursion") << "exec p_self"
                                       << "Maximum stored procedure, function, trigger, or view nesting level "
                                          "exceeded (limit 32).";
}

void tst_EmbeddedBackend::procedureErrors()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    const QString path = freshFile();
    auto db = openOn(path);
    // Without a procedure table there are no procedures at all.
    QCOMPARE(errorOf([&] { db->execute(QStringLiteral("exec p_missing 1")); }).description(),
             QStringLiteral("Could not find stored procedure 'p_missing'."));
    // The table is made on the connection that has just looked for a procedure in vain, so the
    // backend must not hold on to the earlier finding that there is none.
    db->execute(QStringLiteral(
        "create table qav_procedures (name text collate nocase primary key, parameters text, body text);"
        "insert into qav_procedures values ('p_one', '@x', 'select @x'), ('p_self', '', 'exec p_self')"));
    const Error e = errorOf([&] { db->execute(statement); });
    QCOMPARE(e.description(), message);
    QCOMPARE(e.source(), QStringLiteral("SQLite"));
    // Even after the endless recursion the connection must remain usable.
    QVERIFY(db->isOpen());
}

void tst_EmbeddedBackend::serverInfo()
{
    auto db = openOn(freshFile());
    // The file is new and has no procedure table, so this procedure is answered by the backend
    // itself. The product name in its row is the one that expectedProductName() gives.
    QCOMPARE(describe(db->execute(QStringLiteral("exec sp_server_info 1"))),
             QStringLiteral("[attribute_id,attribute_name,attribute_value](1,DBMS_NAME,SQLite)"));
    QCOMPARE(db->expectedProductName(), QStringLiteral("SQLite"));
}

void tst_EmbeddedBackend::sysobjectsBeforeAndAfterInstall()
{
    auto db = openOn(freshFile());
    // SQLite has no sysobjects of its own. On an empty database the list must have its columns but
    // no rows, so the view that provides it must not list itself.
    const QString list = QStringLiteral("select uid, type, name from sysobjects order by type, name");
    QCOMPARE(describe(db->execute(list)), QStringLiteral("[uid,type,name]"));
    db->execute(QStringLiteral("create table Plain(a)"));
    QCOMPARE(describe(db->execute(list)), QStringLiteral("[uid,type,name](1,U,Plain)"));

    // Installing on the same connection adds tables and a procedure.
    db->execute(embedded::installScript(QStringLiteral("QAV_install.sql")));
    const QString procedures = QStringLiteral("select name from sysobjects where type = 'P' and uid = 1 order by name");
    QCOMPARE(describe(db->execute(procedures)),
             QStringLiteral("[name](pqav_WriteSystemParams)"));
    // The row is written straight to the table of procedures and shows up at the next read, so the
    // list is taken from that table and not from a copy made at the installation.
    db->execute(QStringLiteral("insert into qav_procedures (name, body) values ('p_later', 'select 1')"));
    QCOMPARE(describe(db->execute(procedures)),
             QStringLiteral("[name](p_later)(pqav_WriteSystemParams)"));

    // The list can be read but not changed.
    QVERIFY(errorOf([&] { db->execute(QStringLiteral("delete from sysobjects")); }).number() != 0);

    // First read inside a transaction that is rolled back, which undoes the
    // view made for it: the next read makes it again.
    auto other = openOn(freshFile());
    other->execute(QStringLiteral("begin transaction"));
    QCOMPARE(describe(other->execute(list)), QStringLiteral("[uid,type,name]"));
    other->execute(QStringLiteral("rollback transaction"));
    QCOMPARE(describe(other->execute(list)), QStringLiteral("[uid,type,name]"));
}

void tst_EmbeddedBackend::installedDatabasePassesTheChecks()
{
    // The statements with which the system checks its objects at start-up.
    const QString path = m_dir->filePath(QStringLiteral("installed.db"));
    // Unlike the test before, this one makes a complete database in one step. It also contains
    // pqav_calculate_fixed_text, which the last of the checks looks for.
    embedded::createDatabase(path);
    auto db = openOn(path);
    // Each entry completes the condition "type = " in the query below: the object type first, then
    // the name in lower case, so that the letter case of the installed name does not matter.
    const QStringList checks{"'U' and lower(name) = 'tqav_alertdefinitions'", "'U' and lower(name) = 'tqav_alertoutput'",
                             "'P' and lower(name) = 'pqav_writesystemparams'",
                             "'P' and lower(name) = 'pqav_calculate_fixed_text'"};
    for (const QString &check : checks) {
        const QList<SqlResult> r
            = db->execute(QStringLiteral("select count(*) from sysobjects where uid = 1 and type = ") + check);
        QCOMPARE(r.first().rows.first().first(), SqlValue::integer(1));
    }

    // The parameter store's procedure leaves exactly one row per name.
    for (const char *value : {"'first'", "'it''s second'"}) {
        QCOMPARE(describe(db->execute(QStringLiteral("exec pqav_WriteSystemParams 'ZOLT.QAV.Version', ")
                                      + QLatin1String(value))),
                 QString());
    }
    // Both values were written under the same name, and just the second is left. Its doubled quote
    // has become a single one.
    QCOMPARE(describe(db->execute(QStringLiteral("select ShortValue from System_Params"))),
             QStringLiteral("[ShortValue](it's second)"));

    // The output rows of this connection.
    db->execute(QStringLiteral("insert tqav_AlertOutput (OWNER_SPID, Keyword) values (@@spid, 'k'), (@@spid + 1, 'x')"));
    QCOMPARE(describe(db->execute(QStringLiteral("select Keyword from tqav_AlertOutput where OWNER_SPID = @@spid"))),
             QStringLiteral("[Keyword](k)"));
    QCOMPARE(describe(db->execute(QStringLiteral("delete from tqav_AlertOutput where OWNER_SPID = @@spid"))),
             QStringLiteral("1"));
}

void tst_EmbeddedBackend::tsqlFunctions()
{
    auto db = openOn(freshFile());
    QList<SqlResult> r;
    // len leaves out trailing blanks but counts leading ones: 'ab  ' gives 2, and '  Grüße ' gives
    // 2 + 5 = 7, in characters and not in bytes. For 12.5 it counts the four characters of the
    // number's text, and for NULL it gives NULL. isnull keeps the type of the value it returns, so
    // 3 stays an integer.
    QAV_RUN(r = db->execute(
        QStringLiteral("select getdate() as d, isnull(null, 'x') as a, isnull(3, 'x') as b, len('ab  ') as c,"
                       " len(N'  Grüße ') as e, len(null) as f, len(12.5) as g")));
    const QList<SqlValue> row = r.first().rows.first();
    QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"))
                .match(row[0].textValue())
                .hasMatch());
    const QDateTime now = QDateTime::currentDateTime();
    // getdate gives local time in whole seconds. The five seconds leave room for the rounding and
    // for a slow machine; a time in UTC would fail wherever the two differ.
    QVERIFY(qAbs(QDateTime::fromString(row[0].textValue(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).secsTo(now)) < 5);
    const QList<SqlValue> rest{SqlValue::text(QStringLiteral("x")), SqlValue::integer(3), SqlValue::integer(2),
                               SqlValue::integer(7), SqlValue::null(), SqlValue::integer(4)};
    QCOMPARE(row.mid(1), rest);
    // Without an alias the column is named after the expression exactly as written, letter case
    // included, although the function is one the backend has to supply.
    QCOMPARE(describe(db->execute(QStringLiteral("select IsNull(null, 1)"))), QStringLiteral("[IsNull(null, 1)](1)"));
}

void tst_EmbeddedBackend::killEndsAnotherConnection()
{
    const QString path = freshFile();
    auto killer = openOn(path);
    auto victim = openOn(path);
    // Kept before the kill, because a closed backend no longer knows its number.
    const int victimId = victim->sessionId();

    QCOMPARE(errorOf([&] { killer->execute(QStringLiteral("kill %1").arg(killer->sessionId())); }).description(),
             QStringLiteral("Cannot use KILL to kill your own process."));
    QCOMPARE(errorOf([&] { killer->execute(QStringLiteral("kill 999")); }).description(),
             QStringLiteral("Process ID 999 is not an active process ID."));
    // The two refused kills must have had no effect on the other session.
    QVERIFY(victim->isOpen());

    QCOMPARE(describe(killer->execute(QStringLiteral("kill %1").arg(victimId))), QString());
    // The kill closes the victim from outside, within this process. Its own next statement fails,
    // while the killer carries on.
    QVERIFY(!victim->isOpen());
    QVERIFY(killer->isOpen());
    QVERIFY(errorOf([&] { victim->execute(QStringLiteral("select 1")); }).number() != 0);
    // Its number is free, and the killed object can be opened again.
    QCOMPARE(openOn(path)->sessionId(), victimId);
    // The temporary session that took the number above has closed by now. Opening the killed
    // object again must give a working connection, with no trace of the kill left in it.
    victim->open(settingsFor(path));
    QVERIFY(victim->isOpen());
    QCOMPARE(describe(victim->execute(QStringLiteral("select 1 as x"))), QStringLiteral("[x](1)"));
}

// Ends a session while its connection is busy on another thread. The kill has to interrupt the
// running statement, and the victim must be closed and its number free by the time the worker has
// ended.
void tst_EmbeddedBackend::killWhileInUse()
{
    const QString path = freshFile();
    auto killer = openOn(path);
    auto victim = openOn(path);
    const int victimId = victim->sessionId();

    // The victim runs a statement that would take minutes; the kill ends it.
    Error seen(0, QString(), QString());
    std::thread worker([&] {
        seen = errorOf([&] {
            victim->execute(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < "
                                           "2000000000) select count(*) from c"));
        });
    });
    // Gives the worker time to get into the statement, so that the kill meets a running query and
    // not an idle connection.
    QTest::qWait(50);
    killer->execute(QStringLiteral("kill %1").arg(victimId));
    // Returns once the interrupted statement has thrown in the worker. Without the kill it would
    // wait for the query to count to two thousand million.
    worker.join();
    QVERIFY(seen.number() != 0);
    QVERIFY(!victim->isOpen());
    QCOMPARE(openOn(path)->sessionId(), victimId);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Checked before Qt Test sees the arguments, because it does not know this option and would
    // reject it. The exact count of three makes sure that the path is there.
    if (argc == 3 && qstrcmp(argv[1], "--hold-session") == 0)
        return holdSession(QString::fromLocal8Bit(argv[2]));
    tst_EmbeddedBackend test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_embedded_backend.moc"
