// The behaviour that every database backend shares, written once and run
// against each of them: the embedded SQLite engine and ODBC (through the
// SQLite ODBC driver). Each backend is a small fixture that makes a backend
// object and the settings of a fresh, empty database.

#include "Error.h"
#include "OdbcBackend.h"
#include "OdbcTestSource.h"
#include "SqliteBackend.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace qav;

namespace {

struct BackendFixture
{
    virtual ~BackendFixture() = default;
    virtual std::unique_ptr<ConnectionBackend> create() = 0;
    virtual ConnectionSettings freshDatabase() = 0;
};

struct EmbeddedFixture : BackendFixture
{
    std::unique_ptr<ConnectionBackend> create() override { return std::make_unique<SqliteBackend>(); }
    ConnectionSettings freshDatabase() override
    {
        const QString path = dir.filePath(QStringLiteral("embedded%1.db").arg(++count));
        SqliteBackend::createDatabaseFile(path);
        ConnectionSettings s;
        s.dataSource = Connection::EmbeddedPrefix + path;
        s.applicationName = QStringLiteral("QAV");
        return s;
    }

    QTemporaryDir dir;
    int count = 0;
};

struct OdbcFixture : BackendFixture
{
    explicit OdbcFixture(test::OdbcTestSource &source) : source(source) {}
    std::unique_ptr<ConnectionBackend> create() override { return std::make_unique<OdbcBackend>(); }
    ConnectionSettings freshDatabase() override { return source.freshSettings(); }

    test::OdbcTestSource &source;
};

using FixtureFactory = std::function<std::unique_ptr<BackendFixture>(test::OdbcTestSource &)>;

} // namespace

Q_DECLARE_METATYPE(FixtureFactory)

class tst_Backends : public QObject
{
    Q_OBJECT

public:
    // The driver manager reads its configuration on the first ODBC call, so
    // the data source is in place before any test runs.
    tst_Backends() { m_sourceInstalled = m_source.install(); }

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();

    void openAndClose();
    void selectsEachKindOfValue();
    void rowSetWithoutRows();
    void insertGivesItsRowCount();
    void failingStatementThrows();
    void textsThatRunNothing_data();
    void textsThatRunNothing();

private:
    void openFresh(std::unique_ptr<ConnectionBackend> &backend);
    static SqlResult single(ConnectionBackend &backend, const QString &statement);

    test::OdbcTestSource m_source;
    bool m_sourceInstalled = false;
    std::unique_ptr<BackendFixture> m_fixture;
};

void tst_Backends::initTestCase_data()
{
    QTest::addColumn<FixtureFactory>("fixture");
    QTest::newRow("embedded") << FixtureFactory(
        [](test::OdbcTestSource &) -> std::unique_ptr<BackendFixture> { return std::make_unique<EmbeddedFixture>(); });
    QTest::newRow("odbc") << FixtureFactory([](test::OdbcTestSource &source) -> std::unique_ptr<BackendFixture> {
        return std::make_unique<OdbcFixture>(source);
    });
}

void tst_Backends::initTestCase()
{
    QVERIFY(m_sourceInstalled);
}

void tst_Backends::init()
{
    QFETCH_GLOBAL(FixtureFactory, fixture);
    m_fixture = fixture(m_source);
}

void tst_Backends::openFresh(std::unique_ptr<ConnectionBackend> &backend)
{
    backend = m_fixture->create();
    backend->open(m_fixture->freshDatabase());
}

SqlResult tst_Backends::single(ConnectionBackend &backend, const QString &statement)
{
    const QList<SqlResult> results = backend.execute(statement);
    if (results.size() != 1)
        qWarning("%s gave %d results", qPrintable(statement), int(results.size()));
    return results.value(0);
}

void tst_Backends::openAndClose()
{
    auto backend = m_fixture->create();
    QVERIFY(!backend->isOpen());
    QAV_NO_ERROR(backend->open(m_fixture->freshDatabase()));
    QVERIFY(backend->isOpen());
    backend->close();
    QVERIFY(!backend->isOpen());
}

void tst_Backends::selectsEachKindOfValue()
{
    std::unique_ptr<ConnectionBackend> backend;
    QAV_NO_ERROR(openFresh(backend));
    SqlResult r;
    QAV_NO_ERROR(r = single(*backend, QString::fromUtf8("select null as n, 42 as i, 2.5 as r, 'Grüße, café' as s")));
    QVERIFY(r.isRowSet);
    QCOMPARE(r.columns, (QStringList{"n", "i", "r", "s"}));
    const QList<QList<SqlValue>> expected{{SqlValue::null(), SqlValue::integer(42), SqlValue::decimal(2.5),
                                           SqlValue::text(QString::fromUtf8("Grüße, café"))}};
    QCOMPARE(r.rows, expected);
}

void tst_Backends::rowSetWithoutRows()
{
    std::unique_ptr<ConnectionBackend> backend;
    QAV_NO_ERROR(openFresh(backend));
    QAV_NO_ERROR(backend->execute(QStringLiteral("create table t(id int, name varchar(20))")));
    SqlResult r;
    QAV_NO_ERROR(r = single(*backend, QStringLiteral("select id, name from t where id = 99")));
    QVERIFY(r.isRowSet);
    QCOMPARE(r.columns, (QStringList{"id", "name"}));
    QVERIFY(r.rows.isEmpty());
}

void tst_Backends::insertGivesItsRowCount()
{
    std::unique_ptr<ConnectionBackend> backend;
    QAV_NO_ERROR(openFresh(backend));
    QAV_NO_ERROR(backend->execute(QStringLiteral("create table t(id int, name varchar(20))")));
    SqlResult r;
    QAV_NO_ERROR(r = single(*backend, QStringLiteral("insert into t values(1, 'a')")));
    QVERIFY(!r.isRowSet);
    QCOMPARE(r.rowsAffected, qint64(1));
}

void tst_Backends::failingStatementThrows()
{
    std::unique_ptr<ConnectionBackend> backend;
    QAV_NO_ERROR(openFresh(backend));
    try {
        backend->execute(QStringLiteral("select * from no_such_table"));
        QFAIL("the statement succeeded");
    } catch (const Error &e) {
        QVERIFY(!e.description().trimmed().isEmpty());
    }
    QVERIFY(backend->isOpen());
}

void tst_Backends::textsThatRunNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fails");
    const QChar nul(0);
    QTest::newRow("empty") << QString() << true;
    // Cut at its NUL, this one would delete every row.
    QTest::newRow("NUL in a comment") << QStringLiteral("delete from t /* %1 */ where a = 2").arg(nul) << true;
    QTest::newRow("NUL in a literal") << QStringLiteral("delete from t where a = '%1' or 1 = 1").arg(nul) << true;
    QTest::newRow("blanks") << QStringLiteral("  \n ") << false;
    QTest::newRow("comment") << QStringLiteral("/* nothing */") << false;
}

void tst_Backends::textsThatRunNothing()
{
    // Through the connection object, as the helpers run them: each text
    // either fails at once or runs as an empty batch; none hangs, none runs a
    // piece of itself, and the connection goes on.
    QFETCH(QString, text);
    QFETCH(bool, fails);
    Connection connection;
    connection.setBackendForTesting(m_fixture->create());
    QAV_NO_ERROR(connection.open(m_fixture->freshDatabase()));
    QAV_NO_ERROR(connection.execute(QStringLiteral("create table t(a int)")));
    QAV_NO_ERROR(connection.execute(QStringLiteral("insert into t values (1)")));
    bool failed = false;
    try {
        connection.execute(text);
    } catch (const Error &e) {
        failed = true;
        QVERIFY(!e.description().trimmed().isEmpty());
    }
    QCOMPARE(failed, fails);
    QVERIFY(connection.isOpen());
    SqlResult r;
    QAV_NO_ERROR(r = connection.execute(QStringLiteral("select count(*) from t")).value(0));
    QCOMPARE(r.rows, (QList<QList<SqlValue>>{{SqlValue::integer(1)}}));
}

QTEST_GUILESS_MAIN(tst_Backends)
#include "tst_backends.moc"
