/*
 * Drives the ODBC backend directly, without a Connection round it, through a real driver manager
 * and the SQLite driver. The data source is installed once, before the first ODBC call; after that
 * each test that connects opens its own backend on a file in the source's temporary directory. The
 * data tables feed the test of the same name, and most tests take a database that no one has used,
 * so their table names never clash. Building the connection string is tested as plain text, and a
 * second test then connects with difficult values to show that the driver manager reads them as
 * meant. Failures must arrive as Error with the source "ODBC" and leave the object usable.
 */
#include "data/OdbcBackend.h"
#include "odbc/OdbcTestSource.h"
#include "platform/Error.h"

#include <QTest>

using namespace qav;

class tst_OdbcBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void openExecuteAndClose();
    void failedOpen_data();
    void failedOpen();
    void connectionString_data();
    void connectionString();
    void awkwardValuesStillConnect_data();
    void awkwardValuesStillConnect();
    void columnValues_data();
    void columnValues();
    void rowSetKeepsColumnNamesAndOrder();
    void rowCounts_data();
    void rowCounts();
    void statementErrors_data();
    void statementErrors();

private:
    // Names a new file on each call, so a data row never meets the tables of the row before. An
    // Error passes through, so callers wrap the call in QAV_NO_ERROR.
    void openFresh(OdbcBackend &backend) { backend.open(m_source.freshSettings()); }

    // Owns the directory with the configuration and all database files, so it has to outlive every
    // backend. The backends are local to the test functions, which ensures that.
    test::OdbcTestSource m_source;
};

// No backend has been opened before this point, so the driver manager has not read its variables
// yet. If it fails, QTest runs none of the tests.
void tst_OdbcBackend::initTestCase()
{
    QVERIFY(m_source.install());
}

// Takes one object through its whole life: open, move to another database, close, close again and
// reopen. Two fixed database names are used in place of fresh ones, because the last step has to
// find the first file again.
void tst_OdbcBackend::openExecuteAndClose()
{
    OdbcBackend backend;
    QVERIFY(!backend.isOpen());
    // Asked before any open, and the answer is SQL Server although the driver used here is SQLite:
    // the name comes from the backend and not from the connection.
    QCOMPARE(backend.expectedProductName(), QStringLiteral("Microsoft SQL Server"));

    const ConnectionSettings first = m_source.settings(QStringLiteral("open-first"));
    QAV_NO_ERROR(backend.open(first));
    QVERIFY(backend.isOpen());
    QVERIFY(backend.openMessages().isEmpty());
    QAV_NO_ERROR(backend.execute(QStringLiteral("create table marker(name text)")));
    QAV_NO_ERROR(backend.execute(QStringLiteral("insert into marker values('first')")));

    // Opening again moves the same object to the other database.
    QAV_NO_ERROR(backend.open(m_source.settings(QStringLiteral("open-second"))));
    QVERIFY(backend.isOpen());
    // The table exists in the first file only, so this error proves that the connection really
    // moved and did not stay where it was.
    QVERIFY_THROWS_EXCEPTION(Error, backend.execute(QStringLiteral("select name from marker")));

    backend.close();
    QVERIFY(!backend.isOpen());
    try {
        backend.execute(QStringLiteral("select 1"));
        QFAIL("a closed connection ran a statement");
    } catch (const Error &e) {
        // This number is the application's own, since no driver is there to give one once the
        // connection is closed.
        QCOMPARE(e.number(), errors::ConnectionClosed);
    }
    backend.close(); // closing twice is harmless

    // The row written before the move is still there, so a statement takes lasting effect without
    // an explicit commit.
    QAV_NO_ERROR(backend.open(first));
    QList<SqlResult> results;
    QAV_NO_ERROR(results = backend.execute(QStringLiteral("select name from marker")));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().rows, (QList<QList<SqlValue>>{{SqlValue::text(QStringLiteral("first"))}}));
}

void tst_OdbcBackend::failedOpen_data()
{
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expectedText");

    // The driver manager's own refusal (native error 0) and one that comes
    // from the driver (SQLite cannot create a file in a missing directory).
    QTest::newRow("unknown data source") << QStringLiteral("NoSuchSourceQav") << QStringLiteral("x.db")
                                         << QStringLiteral("Data source name not found");
    // The column holds a QString, so the constant, a Latin-1 view, is converted explicitly; the
    // types in a row must match those of its columns.
    QTest::newRow("driver refuses") << QString(test::OdbcTestSource::DataSource)
                                    << QStringLiteral("/nonexistent-qav-dir/sub/x.db")
                                    << QStringLiteral("[SQLite]connect failed");
}

void tst_OdbcBackend::failedOpen()
{
    QFETCH(QString, dataSource);
    QFETCH(QString, database);
    QFETCH(QString, expectedText);

    // Starts from complete settings and replaces only the two fields of the data row, so the user
    // and the password are still part of the attempt.
    ConnectionSettings settings = m_source.settings(QStringLiteral("unused"));
    settings.target.server = dataSource;
    settings.target.database = database;

    OdbcBackend backend;
    try {
        backend.open(settings);
        QFAIL("the open succeeded");
    } catch (const Error &e) {
        QVERIFY2(e.description().contains(expectedText), qPrintable(e.description()));
        // The connection string carries the password, so an error text that quoted it would give
        // the password away.
        QVERIFY(!e.description().contains(settings.target.password));
        QCOMPARE(e.source(), QStringLiteral("ODBC"));
        // Only the row that reaches the driver has a native error to pass on. The driver manager's
        // own refusal has number 0.
        if (dataSource == test::OdbcTestSource::DataSource)
            QVERIFY(e.number() != 0); // the driver's native error, not a made-up one
    }
    QVERIFY(!backend.isOpen());
    QVERIFY(backend.openMessages().isEmpty());

    // The object is still usable after the failure.
    QAV_NO_ERROR(openFresh(backend));
    QVERIFY(backend.isOpen());
}

// The rows pin down the format. The keys come in a fixed order, and a value is put in braces only
// if it contains a semicolon, an equals sign or a brace, or begins or ends with a blank. Within
// the braces each closing brace is doubled.
void tst_OdbcBackend::connectionString_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "iMIS_Live" << "IMIS" << "CLERK" << "s3cret!"
                           << "DSN=iMIS_Live;DATABASE=IMIS;UID=CLERK;PWD=s3cret!;APP=QAV";
    // An empty value keeps its key and gets no braces.
    QTest::newRow("empty values") << "iMIS" << "" << "" << ""
                                  << "DSN=iMIS;DATABASE=;UID=;PWD=;APP=QAV";
    // Blanks inside a value and quotes of either kind need no braces, and quotes are not doubled
    // as they would be in SQL.
    QTest::newRow("inner blank and quotes") << "iMIS Live" << "IM IS" << "O'Brien" << "a\"b'c"
                                            << "DSN=iMIS Live;DATABASE=IM IS;UID=O'Brien;PWD=a\"b'c;APP=QAV";
    QTest::newRow("semicolon") << "iMIS" << "IMIS" << "CLERK" << "pa;ss"
                               << "DSN=iMIS;DATABASE=IMIS;UID=CLERK;PWD={pa;ss};APP=QAV";
    // Without the braces the user would add a second DATABASE and the password a second DSN.
    // Within them, the semicolons and equals signs are part of the value.
    QTest::newRow("attribute injection") << "iMIS" << "IMIS" << "CLERK;DATABASE=master" << "x;DSN=Other"
                                         << "DSN=iMIS;DATABASE=IMIS;UID={CLERK;DATABASE=master};PWD={x;DSN=Other};"
                                            "APP=QAV";
    QTest::newRow("equals sign") << "iMIS" << "a=b" << "CLERK" << "="
                                 << "DSN=iMIS;DATABASE={a=b};UID=CLERK;PWD={=};APP=QAV";
    // An opening brace calls for braces round the value but is not doubled itself: {abc becomes
    // {{abc}.
    QTest::newRow("opening brace") << "iMIS" << "IMIS" << "CLERK" << "{abc"
                                   << "DSN=iMIS;DATABASE=IMIS;UID=CLERK;PWD={{abc};APP=QAV";
    // The value has three closing braces. Doubled they make six, two after the a and four after
    // the b, and the one that ends the value follows, so five stand at the end.
    QTest::newRow("closing braces doubled") << "iMIS" << "IMIS" << "CLERK" << "a}b}}"
                                            << "DSN=iMIS;DATABASE=IMIS;UID=CLERK;PWD={a}}b}}}}};APP=QAV";
    // A value that looks braced already is not taken as such. {iMIS} becomes {{iMIS}}}: the outer
    // opening brace, the value with its closing brace doubled, and the outer closing brace.
    QTest::newRow("braced already") << "{iMIS}" << "IMIS" << "CLERK" << "pw"
                                    << "DSN={{iMIS}}};DATABASE=IMIS;UID=CLERK;PWD=pw;APP=QAV";
    // A tab at the edge counts as a blank here, as the user shows.
    QTest::newRow("leading and trailing blanks") << " iMIS" << "IMIS " << "\tCLERK" << " pw "
                                                 << "DSN={ iMIS};DATABASE={IMIS };UID={\tCLERK};PWD={ pw };APP=QAV";
}

void tst_OdbcBackend::connectionString()
{
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);

    ConnectionSettings settings;
    settings.target.server = server;
    settings.target.database = database;
    settings.target.sqlUser = user;
    settings.target.password = password;
    settings.applicationName = QStringLiteral("QAV");
    // Called without an object or a connection: the string depends on the settings alone, so the
    // server names in the table need not exist.
    QCOMPARE(OdbcBackend::connectionString(settings), expected);
}

void tst_OdbcBackend::awkwardValuesStillConnect_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    // Each would name another data source if it were not braced correctly: the
    // driver manager takes the last DSN it sees.
    QTest::newRow("semicolon in password") << "clerk" << "pa;DSN=NoSuchSourceQav";
    // With the inner brace left single, the value would end after "pa" and the DSN behind it would
    // take effect. Doubled, as in {pa}};DSN=NoSuchSourceQav}, it stays inside.
    QTest::newRow("closing brace in password") << "clerk" << "pa};DSN=NoSuchSourceQav";
    QTest::newRow("braced password") << "clerk" << "{pa}";
    QTest::newRow("semicolon in user") << "cl;DSN=NoSuchSourceQav" << "pw";
    // The equals sign forces braces here, so this row covers braces and characters beyond ASCII
    // together.
    QTest::newRow("non-ASCII password") << "clerk" << QString::fromUtf8("pässwörd=£");
}

void tst_OdbcBackend::awkwardValuesStillConnect()
{
    QFETCH(QString, user);
    QFETCH(QString, password);

    // Every row uses the same file, which does no harm because the test writes nothing to it.
    ConnectionSettings settings = m_source.settings(QStringLiteral("awkward"));
    settings.target.sqlUser = user;
    settings.target.password = password;

    OdbcBackend backend;
    QAV_NO_ERROR(backend.open(settings));
    QVERIFY(backend.isOpen());
    QList<SqlResult> results;
    QAV_NO_ERROR(results = backend.execute(QStringLiteral("select 7 as n")));
    QCOMPARE(results.size(), 1);
    // Reading a value back shows a working connection to the right source: NoSuchSourceQav is not
    // in odbc.ini, so an attribute that broke out of its braces would have failed the open.
    QCOMPARE(results.first().rows.value(0).value(0), SqlValue::integer(7));
}

// Each row gives a declared column type, an SQL literal to store and the value to be read back.
// The declared type matters: the literal 1 gives a boolean from a bit column, where an integer
// column gives an integer.
void tst_OdbcBackend::columnValues_data()
{
    QTest::addColumn<QString>("columnType");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<SqlValue>("expected");

    // The SQLite ODBC driver has only the narrow entry points, and the driver
    // manager narrows wide text for it to one byte a character: beyond
    // Latin-1 nothing survives that path, whatever the application does. The
    // texts stay within Latin-1, so what fails here is this side's reading of
    // wide text, a long one arriving in several pieces included.
    QString longText;
    // Each piece carries the offset at which it starts: the first ends in ±0; and is 14 characters
    // long, so the second ends in ±14; and so on. A chunk that is lost, repeated or out of place
    // therefore changes the text. It contains no quote and can go into an SQL literal as it is.
    while (longText.size() < 10000)
        longText += QString::fromUtf8("abcdé ÄÖÜß ±%1;").arg(longText.size());
    // The quotes are doubled because this text goes into an SQL literal. The expected value below
    // turns each pair back into one.
    const QString latin1 = QString::fromUtf8("Grüße aus Köln, ça coûte 5 £ ñ ''quoted''");

    QTest::newRow("NULL text") << "text" << "null" << SqlValue::null();
    QTest::newRow("NULL integer") << "integer" << "null" << SqlValue::null();
    QTest::newRow("NULL real") << "real" << "null" << SqlValue::null();
    // A null must stay null and not turn into false, just as the integer and the real above must
    // not turn into 0.
    QTest::newRow("NULL bit") << "bit" << "null" << SqlValue::null();
    QTest::newRow("integer") << "integer" << "-42" << SqlValue::integer(-42);
    QTest::newRow("smallint") << "smallint" << "7" << SqlValue::integer(7);
    // Too large for 32 bits, so reading it through a narrower integer would show.
    QTest::newRow("bigint") << "bigint" << "9000000000123" << SqlValue::integer(9000000000123LL);
    QTest::newRow("bit set") << "bit" << "1" << SqlValue::boolean(true);
    QTest::newRow("bit clear") << "bit" << "0" << SqlValue::boolean(false);
    QTest::newRow("real") << "real" << "1.5" << SqlValue::decimal(1.5);
    // 1.5, 123456789012.25 and -0.125 are exact in binary, so a difference here is not rounding.
    // This one has more digits than a single-precision float can hold.
    QTest::newRow("double, many digits") << "double" << "123456789012.25" << SqlValue::decimal(123456789012.25);
    QTest::newRow("float, negative fraction") << "float" << "-0.125" << SqlValue::decimal(-0.125);
    QTest::newRow("numeric") << "numeric" << "1e-5" << SqlValue::decimal(1e-5);
    // An empty text is a value of its own and must not come back as null.
    QTest::newRow("empty text") << "text" << "''" << SqlValue::text(QString());
    QTest::newRow("text with blanks") << "varchar(20)" << "'  x  '" << SqlValue::text(QStringLiteral("  x  "));
    QTest::newRow("non-ASCII text")
        << "nvarchar(100)" << "'" + latin1 + "'"
        << SqlValue::text(QString(latin1).replace(QStringLiteral("''"), QStringLiteral("'")));
    QTest::newRow("long text") << "text" << "'" + longText + "'" << SqlValue::text(longText);
    QTest::newRow("date as text") << "datetime" << "'2024-01-02 03:04:05'"
                                  << SqlValue::text(QStringLiteral("2024-01-02 03:04:05"));
}

// Writes the literal into a one-column table and reads it back, so the value passes through a
// column with a declared type. The fixed name v can be used again because every data row gets a
// fresh database.
void tst_OdbcBackend::columnValues()
{
    QFETCH(QString, columnType);
    QFETCH(QString, literal);
    QFETCH(SqlValue, expected);

    OdbcBackend backend;
    QAV_NO_ERROR(openFresh(backend));
    QAV_NO_ERROR(backend.execute(QStringLiteral("create table v(x %1)").arg(columnType)));
    QAV_NO_ERROR(backend.execute(QStringLiteral("insert into v values(%1)").arg(literal)));
    QList<SqlResult> results;
    QAV_NO_ERROR(results = backend.execute(QStringLiteral("select x from v")));
    QCOMPARE(results.size(), 1);
    // Checked before first(), which must not be called on an empty list.
    QCOMPARE(results.first().rows.size(), 1);
    const SqlValue actual = results.first().rows.first().value(0);
    if (expected.type() == SqlValue::Type::Text && expected.textValue().size() > 100) {
        // Compare lengths first: a short read is easier to see that way.
        QCOMPARE(actual.textValue().size(), expected.textValue().size());
    }
    QCOMPARE(actual, expected);
}

// The rows go in as 2, 1 and are read by id, so the expected order is not that of insertion. Each
// has its null in a different column: the first in Name, the second in amount. A null state
// carried over from one row to the next would show.
void tst_OdbcBackend::rowSetKeepsColumnNamesAndOrder()
{
    OdbcBackend backend;
    QAV_NO_ERROR(openFresh(backend));
    QAV_NO_ERROR(backend.execute(QStringLiteral("create table t(id integer, Name text, amount real)")));
    QAV_NO_ERROR(backend.execute(QStringLiteral("insert into t values(2, 'b', null)")));
    QAV_NO_ERROR(backend.execute(QStringLiteral("insert into t values(1, null, 2.5)")));

    QList<SqlResult> results;
    // The names must come back as written: the capital in Name is kept, and so is the blank in the
    // quoted alias.
    QAV_NO_ERROR(results = backend.execute(
                     QStringLiteral("select id, Name, amount, id * 10 as \"Ten Times\" from t order by id")));
    QCOMPARE(results.size(), 1);
    const SqlResult &r = results.first();
    QVERIFY(r.isRowSet);
    QCOMPARE(r.columns, (QStringList{"id", "Name", "amount", "Ten Times"}));
    const QList<QList<SqlValue>> expected{
        {SqlValue::integer(1), SqlValue::null(), SqlValue::decimal(2.5), SqlValue::integer(10)},
        {SqlValue::integer(2), SqlValue::text("b"), SqlValue::null(), SqlValue::integer(20)},
    };
    QCOMPARE(r.rows, expected);
}

void tst_OdbcBackend::rowCounts_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<qint64>("expectedCount");

    // Against a table that holds the ids 1, 2 and 3.
    QTest::newRow("insert one") << "insert into t values(4, 'd')" << qint64(1);
    // Adds the ids 11, 12 and 13, one for each row already there.
    QTest::newRow("insert from select") << "insert into t select id + 10, name from t" << qint64(3);
    QTest::newRow("update two") << "update t set name = 'x' where id >= 2" << qint64(2);
    // A statement that matches nothing succeeds with a count of 0; it is not an error.
    QTest::newRow("update none") << "update t set name = 'x' where id = 99" << qint64(0);
    QTest::newRow("delete none") << "delete from t where id = 99" << qint64(0);
    QTest::newRow("delete all") << "delete from t where id > 0" << qint64(3);
}

void tst_OdbcBackend::rowCounts()
{
    QFETCH(QString, statement);
    QFETCH(qint64, expectedCount);

    OdbcBackend backend;
    QAV_NO_ERROR(openFresh(backend));
    QList<SqlResult> created;
    QAV_NO_ERROR(created = backend.execute(QStringLiteral("create table t(id integer, name text)")));
    // A loop, because the number of results of a create statement is left open here: there may be
    // none, but no row set.
    for (const SqlResult &r : created)
        QVERIFY(!r.isRowSet); // a statement without a row set gives none
    QAV_NO_ERROR(backend.execute(QStringLiteral("insert into t values(1, 'a'), (2, 'b'), (3, 'c')")));

    QList<SqlResult> results;

    QAV_NO_ERROR(results = backend.execute(statement));
    // A writing statement gives exactly one result even when it changes no row, and its count is
    // found there.
    QCOMPARE(results.size(), 1);
    QVERIFY(!results.first().isRowSet);
    QCOMPARE(results.first().rowsAffected, expectedCount);
}

// The first two are rejected when SQLite compiles the text, while the last is valid SQL and fails
// only when it runs. Both ways must end in the same kind of Error.
void tst_OdbcBackend::statementErrors_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("missing table") << "select * from no_such_table" << "no such table: no_such_table";
    QTest::newRow("syntax") << "selec 1" << "syntax error";
    QTest::newRow("constraint") << "insert into t values(1)" << "UNIQUE constraint failed";
}

void tst_OdbcBackend::statementErrors()
{
    QFETCH(QString, statement);
    QFETCH(QString, expectedText);

    OdbcBackend backend;
    QAV_NO_ERROR(openFresh(backend));
    QAV_NO_ERROR(backend.execute(QStringLiteral("create table t(id integer primary key)")));
    // Takes the key 1, so that the insert of the constraint row is a duplicate.
    QAV_NO_ERROR(backend.execute(QStringLiteral("insert into t values(1)")));

    try {
        backend.execute(statement);
        QFAIL("the statement succeeded");
    } catch (const Error &e) {
        // Looks for a part of the message only, since the driver and the driver manager may put
        // their own prefixes before SQLite's text.
        QVERIFY2(e.description().contains(expectedText), qPrintable(e.description()));
        QVERIFY(e.number() != 0); // SQLite's result code, passed on
        QCOMPARE(e.source(), QStringLiteral("ODBC"));
    }
    // A failed statement leaves the connection usable.
    QVERIFY(backend.isOpen());
    QList<SqlResult> results;
    QAV_NO_ERROR(results = backend.execute(QStringLiteral("select count(*) as n from t")));
    // Still one row: the refused duplicate left nothing behind, and the next statement ran without
    // a reopen.
    QCOMPARE(results.value(0).rows, (QList<QList<SqlValue>>{{SqlValue::integer(1)}}));
}

QTEST_GUILESS_MAIN(tst_OdbcBackend)
#include "tst_odbcbackend.moc"
