// The behaviour that every database backend shares, written once and run
// against each of them: the embedded SQLite engine and ODBC (through the
// SQLite ODBC driver). Each backend is a small fixture that makes a backend
// object and the settings of a fresh, empty database.

#include "data/OdbcBackend.h"
#include "data/RolledBackRun.h"
#include "data/SqliteBackend.h"
#include "engine/AlertRules.h"
#include "odbc/OdbcTestSource.h"
#include "platform/Error.h"
#include "platform/TextRules.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace qav;

namespace {

// The test bodies reach a backend only through this interface, so the same assertions run against
// both engines. A test calls create() for a closed backend object and passes freshDatabase() to
// open(). Each call of freshDatabase() names another file, so no test finds tables that an earlier
// one left.
struct BackendFixture
{
    // The fixtures are deleted through a unique_ptr to this base. Without a virtual destructor
    // that would be undefined behaviour, and the temporary directory of the embedded fixture would
    // not be cleaned up.
    virtual ~BackendFixture() = default;
    virtual std::unique_ptr<ConnectionBackend> create() = 0;
    virtual ConnectionSettings freshDatabase() = 0;
};

struct EmbeddedFixture : BackendFixture
{
    std::unique_ptr<ConnectionBackend> create() override { return std::make_unique<SqliteBackend>(); }
    ConnectionSettings freshDatabase() override
    {
        // The count goes up before it is used, so the first file is embedded1.db and a second call
        // within one test gets embedded2.db.
        const QString path = dir.filePath(QStringLiteral("embedded%1.db").arg(++count));
        SqliteBackend::createDatabaseFile(path);
        ConnectionSettings s;
        // Here the file's path travels in the server field behind a prefix, and the database field
        // stays empty. The ODBC settings do the reverse: the server names the data source and the
        // database holds the path.
        s.target.server = Connection::EmbeddedPrefix + path;
        s.applicationName = QStringLiteral("QAV");
        return s;
    }

    QTemporaryDir dir;
    int count = 0;
};

// Holds a reference only. The source belongs to the test object and outlives each fixture, so its
// file counter runs on from test to test and the names stay distinct within the one shared
// directory.
struct OdbcFixture : BackendFixture
{
    explicit OdbcFixture(test::OdbcTestSource &source) : source(source) {}
    std::unique_ptr<ConnectionBackend> create() override { return std::make_unique<OdbcBackend>(); }
    ConnectionSettings freshDatabase() override { return source.freshSettings(); }

    test::OdbcTestSource &source;
};

using FixtureFactory = std::function<std::unique_ptr<BackendFixture>(test::OdbcTestSource &)>;

} // namespace

// Needed to put the factory into a test data column, and it has to stand outside the namespace.
// The column carries a factory because column values must be copyable, which a unique_ptr to a
// fixture is not.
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
    void boundValuesGiveTheSpliceRows_data();
    void boundValuesGiveTheSpliceRows();
    void rolledBackRunSeesEveryEnd_data();
    void rolledBackRunSeesEveryEnd();

private:
    void openFresh(std::unique_ptr<ConnectionBackend> &backend);
    static SqlResult single(ConnectionBackend &backend, const QString &statement);
    static QList<QList<SqlValue>> rowsOf(const SqlResult &result);

    // Declared before m_fixture and therefore destroyed after it, since an OdbcFixture refers to
    // this object.
    test::OdbcTestSource m_source;
    // A constructor cannot report a test failure, so the outcome waits here until initTestCase()
    // checks it.
    bool m_sourceInstalled = false;
    std::unique_ptr<BackendFixture> m_fixture;
};

// These are global rows: every test function runs once for each of them, multiplied by its own
// data rows. The eight rows of boundValuesGiveTheSpliceRows_data(), for example, make sixteen
// runs.
void tst_Backends::initTestCase_data()
{
    QTest::addColumn<FixtureFactory>("fixture");
    QTest::newRow("embedded") << FixtureFactory(
        [](test::OdbcTestSource &) -> std::unique_ptr<BackendFixture> { return std::make_unique<EmbeddedFixture>(); });
    QTest::newRow("odbc") << FixtureFactory([](test::OdbcTestSource &source) -> std::unique_ptr<BackendFixture> {
        return std::make_unique<OdbcFixture>(source);
    });
}

// A failure here keeps QTest from running the test functions at all, so a missing ODBC driver
// stops the embedded runs too.
void tst_Backends::initTestCase()
{
    QVERIFY(m_sourceInstalled);
}

// Runs before every test function and every data row. Assigning m_fixture destroys the previous
// fixture, and with it the directory of an embedded one, so nothing may keep a database open from
// one run to the next.
void tst_Backends::init()
{
    QFETCH_GLOBAL(FixtureFactory, fixture);
    m_fixture = fixture(m_source);
}

// Fills a variable of the caller instead of returning the backend, because QAV_NO_ERROR wraps its
// expression in a block of its own and a variable declared in there would be gone afterwards.
// Errors of open() pass through to that macro.
void tst_Backends::openFresh(std::unique_ptr<ConnectionBackend> &backend)
{
    backend = m_fixture->create();
    backend->open(m_fixture->freshDatabase());
}

SqlResult tst_Backends::single(ConnectionBackend &backend, const QString &statement)
{
    const QList<SqlResult> results = backend.execute(statement);
    // A wrong number of results only warns. With none, value(0) gives a default SqlResult, and the
    // caller's comparisons have to catch it; with several, the first one counts.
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
    // The values come from bare expressions, without a declared column type behind them. Booleans
    // are left to the ODBC tests, which read them from a bit column.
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
    QList<SqlResult> results;
    // An empty answer must still be told apart from a statement that gives no rows by nature:
    // isRowSet is true and the column names are there, though no row was ever fetched.
    QAV_NO_ERROR(results = backend->execute(QStringLiteral("select id, name from t where id = 99")));
    QCOMPARE(results.size(), 1);
    QVERIFY(results.first().isRowSet);
    QCOMPARE(results.first().columns, (QStringList{"id", "name"}));
    QVERIFY(results.first().rows.isEmpty());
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
        // QFAIL records the failure and returns; it does not throw an Error, so the handler below
        // cannot swallow it.
        QFAIL("the statement succeeded");
    } catch (const Error &e) {
        // Only the presence of a text is checked, since each engine words its messages in its own
        // way.
        QVERIFY(!e.description().trimmed().isEmpty());
    }
    QVERIFY(backend->isOpen());
}

void tst_Backends::textsThatRunNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fails");
    // In a QString a NUL is an ordinary character that counts towards the length, while a C string
    // ends at it. The next rows turn on that difference.
    const QChar nul(0);
    QTest::newRow("empty") << QString() << true;
    // Cut at its NUL, this one would delete every row.
    QTest::newRow("NUL in a comment") << QStringLiteral("delete from t /* %1 */ where a = 2").arg(nul) << true;
    // Run whole, this one would delete every row, because 1 = 1 holds for each. The row count at
    // the end of the test shows whether that happened.
    QTest::newRow("NUL in a literal") << QStringLiteral("delete from t where a = '%1' or 1 = 1").arg(nul) << true;
    // Blanks and a lone comment hold no statement but are accepted, unlike the empty text above.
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
    // The backend goes in before open(), so that the connection opens the fixture's engine.
    connection.setBackendForTesting(m_fixture->create());
    QAV_NO_ERROR(connection.open(m_fixture->freshDatabase()));
    QAV_NO_ERROR(connection.execute(QStringLiteral("create table t(a int)")));
    // The row that the two delete texts would remove. It is still counted at the end if no part of
    // them ran.
    QAV_NO_ERROR(connection.execute(QStringLiteral("insert into t values (1)")));
    bool failed = false;
    try {
        connection.execute(text);
    } catch (const Error &e) {
        failed = true;
        QVERIFY(!e.description().trimmed().isEmpty());
    }
    // Compared outside the handler, so that both mistakes show: a text that should fail but
    // passes, and one that should pass but throws.
    QCOMPARE(failed, fails);
    QVERIFY(connection.isOpen());
    SqlResult r;
    QAV_NO_ERROR(r = connection.execute(QStringLiteral("select count(*) from t")).value(0));
    QCOMPARE(r.rows, (QList<QList<SqlValue>>{{SqlValue::integer(1)}}));
}

// A result keeps its rows either in the plain list or in storedRows. Copying the stored ones out
// by index lets results of either form be compared with each other.
QList<QList<SqlValue>> tst_Backends::rowsOf(const SqlResult &result)
{
    if (!result.storedRows)
        return result.rows;
    QList<QList<SqlValue>> rows;
    for (qsizetype i = 0; i < result.storedRows->count(); ++i)
        rows.append(result.storedRows->row(i));
    return rows;
}

void tst_Backends::boundValuesGiveTheSpliceRows_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("login");
    QTest::newRow("plain") << QStringLiteral("1001") << QStringLiteral("manager");
    // The login already ends in two quotes. Both must survive, so quoting has to double each of
    // them and not take the pair for an escaped one.
    QTest::newRow("quotes") << QStringLiteral("O'Brien") << QStringLiteral("d'Arcy''");
    QTest::newRow("blanks") << QStringLiteral(" 1001 ") << QStringLiteral(" ");
    // QString() is null as well as empty. If it were bound as SQL null, a comparison with = would
    // match nothing, where the spliced '' matches a row with an empty ID.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("Unicode") << QString::fromUtf8("Zoë 北京") << QString::fromUtf8("Ünïcødé");
    // As a LIKE pattern 50% also matches the row 50x, and the login % matches every row; under =
    // each matches only itself. Bound and spliced values must agree on both.
    QTest::newRow("percent") << QStringLiteral("50%") << QStringLiteral("%");
    QTest::newRow("underscore") << QStringLiteral("a_b") << QStringLiteral("_");
    QTest::newRow("SQL in the value") << QStringLiteral("x' or '1' = '1") << QStringLiteral("'; delete from People; --");
}

// Runs each rule twice on the same table, once with the values spliced into the text and once with
// them bound, and takes the spliced run as the reference for columns and rows.
void tst_Backends::boundValuesGiveTheSpliceRows()
{
    // Each rule as an administrator may write it: placeholders as tokens of
    // their own (bound), inside literals, comments and longer words (spliced),
    // and the values compared with =, LIKE and as output.
    const QStringList criteria = {
        "select ID, NOTE from People where ID = {id} order by NOTE",
        "select NOTE, {user} as WHO from People where LOGIN = @sUserName and ID = @psId order by NOTE",
        "select NOTE from People where ID like {ID} or LOGIN like @sUserName order by NOTE",
        "select NOTE || '{id}/{user}' as K, 'x' || @id || 'y' as J from People where ID = @id order by NOTE",
        "select count(*) as N from People where ID <> {id} -- {user} and @psId",
        "select NOTE, length(@sUserName) as L from People where ID=@psId order by NOTE",
        "select NOTE from People where ID in ({id}, {user}) order by NOTE",
    };
    QFETCH(QString, id);
    QFETCH(QString, login);
    std::unique_ptr<ConnectionBackend> backend;
    QAV_NO_ERROR(openFresh(backend));
    QVERIFY(backend->bindsParameters());
    QAV_NO_ERROR(backend->execute(QStringLiteral("create table People (ID varchar(20), LOGIN varchar(40), "
                                                 "NOTE varchar(40))")));
    // The row of each value, and rows that a pattern or a trimmed value would
    // match as well.
    for (const QString &row : {id, login, QStringLiteral("50x"), QStringLiteral("aXb"), QStringLiteral("1001"),
                               QStringLiteral("x"), QString::fromUtf8("Zoë")}) {
        // The three-argument arg() replaces all markers in one pass, so a percent sign inside a
        // value is never taken for a marker. ID and LOGIN get the same value, and equal values get
        // equal notes, so ties under "order by NOTE" are between identical rows.
        QAV_NO_ERROR(backend->execute(QStringLiteral("insert into People values (%1, %2, %3)")
                                          .arg(text::sqlLiteral(row), text::sqlLiteral(row),
                                               text::sqlLiteral(QStringLiteral("note of ") + row))));
    }
    const sql::Dialect dialect = backend->dialect();
    for (const QString &rule : criteria) {
        const CriteriaTemplate bound = AlertRules::criteriaTemplate(rule, dialect, true);
        const QString spliced = AlertRules::replacePlaceholders(rule, id, login, dialect);
        SqlResult expected, actual;
        QAV_NO_ERROR(expected = single(*backend, spliced));
        QList<SqlResult> results;
        // The text needs the values as well as the parameter list does, since placeholders within
        // literals, comments and longer words are still filled in as text.
        QAV_NO_ERROR(results = backend->executeBound(AlertRules::templateText(bound, id, login, dialect),
                                                     AlertRules::templateParameters(bound, id, login), RowDemand()));
        QCOMPARE(results.size(), 1);
        actual = results.first();
        QCOMPARE(actual.columns, expected.columns);
        QCOMPARE(rowsOf(actual), rowsOf(expected));
    }
    // Tokens of their own are bound; placeholders inside literals, comments
    // and longer words are not.
    QCOMPARE(AlertRules::criteriaTemplate(criteria[1], dialect, true).boundLogins.size(), 3);
    // This rule has four placeholders. The two inside the literal '{id}/{user}' are spliced and
    // the two @id are bound. Bound ids have their entry in boundLogins too, hence 2.
    QCOMPARE(AlertRules::criteriaTemplate(criteria[3], dialect, true).boundLogins.size(), 2);
    // Only the {id} after <> counts; {user} and @psId stand behind the comment sign.
    QCOMPARE(AlertRules::criteriaTemplate(criteria[4], dialect, true).boundLogins.size(), 1);
    // @idx merely begins like @id, and the other two are joined to a letter, so none is a token of
    // its own.
    QCOMPARE(AlertRules::criteriaTemplate(QStringLiteral("select @idx, N{id}, x{id}"), dialect, true).boundLogins.size(),
             0);
}

void tst_Backends::rolledBackRunSeesEveryEnd_data()
{
    // Each statement runs on its own, as the rules of a record do. (A rule's
    // savepoint that outlives its text is not among them: over ODBC the look
    // at an SQLite transaction releases it.)
    QTest::addColumn<QStringList>("statements");
    // True where the statements end the transaction that the run opened, even if they begin
    // another one afterwards.
    QTest::addColumn<bool>("ends");
    QTest::newRow("a write") << QStringList{"insert into t values (3)"} << false;
    QTest::newRow("a failing statement") << QStringList{"select * from nowhere"} << false;
    QTest::newRow("a begin inside, refused") << QStringList{"begin transaction"} << false;
    QTest::newRow("journal mode inside, refused") << QStringList{"pragma journal_mode = delete"} << false;
    QTest::newRow("commit") << QStringList{"commit transaction"} << true;
    // A transaction is open again after this pair, so asking only whether one is open would miss
    // that the run's own has ended.
    QTest::newRow("commit, begin") << QStringList{"commit transaction", "begin transaction"} << true;
    QTest::newRow("end, begin") << QStringList{"end transaction", "begin"} << true;
    // The insert stands between two transactions, where SQLite would commit it at once if it were
    // let through.
    QTest::newRow("rollback, write, begin")
        << QStringList{"rollback transaction", "insert into t values (3)", "begin transaction"} << true;
    QTest::newRow("commit, journal mode, begin")
        << QStringList{"commit transaction", "pragma journal_mode = delete", "begin transaction"} << true;
}

// Puts a RolledBackRun round the statements of a row and marks the stages by the inserted number:
// 1 before the run, 2 inside it, 3 by the row's own statements, 4 after them and 5 once the run is
// over. The numbers left in t tell which stage was kept.
void tst_Backends::rolledBackRunSeesEveryEnd()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, ends);
    Connection connection;
    connection.setBackendForTesting(m_fixture->create());
    QAV_NO_ERROR(connection.open(m_fixture->freshDatabase()));
    QAV_NO_ERROR(connection.execute(QStringLiteral("create table t(a int)")));
    QAV_NO_ERROR(connection.execute(QStringLiteral("insert into t values (1)")));
    const auto journalMode = [&] {
        return connection.execute(QStringLiteral("pragma journal_mode")).value(0).rows.value(0).value(0);
    };
    SqlValue modeBefore;
    QAV_NO_ERROR(modeBefore = journalMode());
    bool laterStatementRefused = false;
    {
        // The optional lets the run be constructed inside the macro's block and still live until
        // the closing brace below.
        std::optional<RolledBackRun> run;
        QAV_NO_ERROR(run.emplace(connection));
        QAV_NO_ERROR(connection.execute(QStringLiteral("insert into t values (2)")));
        for (const QString &statement : statements) {
            // Errors are expected in several rows and ignored here. What matters is the state in
            // which the statements leave the run.
            try {
                connection.execute(statement);
            } catch (const Error &) {
            }
        }
        QCOMPARE(run->intact(), !ends);
        try {
            // Once the run's transaction has ended, a further statement must be refused, as it
            // would no longer be undone. In an intact run it succeeds and is rolled back with the
            // rest.
            connection.execute(QStringLiteral("insert into t values (4)"));
        } catch (const Error &) {
            laterStatementRefused = true;
        }
        run->rollBack();
        // Rolling back must not change the verdict reached before it.
        QCOMPARE(run->intact(), !ends);
        // An intact run has kept nothing. One that was ended may say so only where the
        // connection's watch keeps nothing either.
        QCOMPARE(run->keptNothing(), !ends || connection.watchKeepsNothing());
    }
    QCOMPARE(laterStatementRefused, ends);
    QVERIFY(connection.isOpen());
    QCOMPARE(journalMode(), modeBefore);
    SqlResult rows;
    QAV_NO_ERROR(rows = connection.execute(QStringLiteral("select a from t order by a")).value(0));
    // Numbers 2, 3 and 4 must all be gone. Without this condition a commit may have kept the 2, so
    // nothing is claimed about the rows then.
    if (!ends || connection.watchKeepsNothing())
        QCOMPARE(rows.rows, (QList<QList<SqlValue>>{{SqlValue::integer(1)}}));
    // Statements run as usual once the run is over.
    QAV_NO_ERROR(connection.execute(QStringLiteral("insert into t values (5)")));
}

QTEST_GUILESS_MAIN(tst_Backends)
#include "tst_backends.moc"
