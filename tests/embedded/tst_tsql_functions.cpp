// The T-SQL functions that the embedded database adds for rules written for
// SQL Server: each expression runs as a rule's would (through the T-SQL
// layer, on a real database file) and gives SQL Server's value, NULL
// included, or fails with SQL Server's message.

#include "data/Connection.h"
#include "data/EmbeddedDatabase.h"
#include "platform/Error.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTest>

using namespace qav;

namespace {

// Stands for NULL in the expected column, so that it differs from an empty text: concat(null,
// null) gives "", while format(12, null) gives NULL.
const QString Null = QStringLiteral("<NULL>");

// Marks an expectation as an error. expression() looks for this prefix and cuts off its seven
// characters, so the two must change together.
QString errorOf(const char *message)
{
    return QStringLiteral("error: ") + QString::fromUtf8(message);
}

} // namespace

class tst_TsqlFunctions : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Declared after the directory and therefore destroyed before it. On Windows a file that is
    // still open could not be removed with the directory.
    Connection connection;

private slots:
    // Runs once before the first test, so the expressions share one database and one connection.
    // The file must be created before the connection opens it by its "sqlite:" name.
    void initTestCase()
    {
        const QString path = dir.filePath(QStringLiteral("functions.db"));
        embedded::createDatabase(path);
        ConnectionSettings settings;
        settings.target.server = QStringLiteral("sqlite:") + path;
        connection.open(settings);
    }

    void expression_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected"); // <NULL>, or "error: " and a part of the message

        // The local date of the computer, so the rows built on getdate() also check that it gives
        // local time and not UTC.
        const QDate today = QDate::currentDate();
        QTest::newRow("concat texts") << "concat('a', 'b', 'c')" << "abc";
        QTest::newRow("concat NULL is empty text") << "concat('a', null, 'b')" << "ab";
        QTest::newRow("concat of NULLs only") << "concat(null, null)" << "";
        QTest::newRow("concat numbers") << "concat('ID ', 1001, ' owes ', 12.5)" << "ID 1001 owes 12.5";
        // Both the N prefix and isnull need the rewriting step; sent to SQLite as written, the
        // statement would not parse.
        QTest::newRow("concat through the layer") << "concat(N'a', isnull(null, 'b'))" << "ab";
        QTest::newRow("concat of one argument") << "concat('a')" << errorOf("requires 2 to 254 arguments");

        QTest::newRow("format N2") << "format(1234.5, 'N2')" << "1,234.50";
        // Without a digit after the N, two decimals are used.
        QTest::newRow("format N default") << "format(1234.5, 'N')" << "1,234.50";
        QTest::newRow("format N0 negative") << "format(-1234567, 'N0')" << "-1,234,567";
        QTest::newRow("format N2 integer") << "format(125, 'n2')" << "125.00";
        QTest::newRow("format F2 rounds") << "format(1234.567, 'F2')" << "1234.57";
        QTest::newRow("format D5") << "format(42, 'D5')" << "00042";
        // The 5 counts digits and leaves out the sign, so -42 gets three zeros and becomes six
        // characters long.
        QTest::newRow("format D5 negative") << "format(-42, 'D5')" << "-00042";
        // D is for whole numbers. A fraction gives NULL, as an unknown format does, and not an
        // error.
        QTest::newRow("format D of a fraction") << "format(1.5, 'D')" << Null;
        QTest::newRow("format unknown") << "format(12, 'X')" << Null;
        QTest::newRow("format NULL value") << "format(null, 'N2')" << Null;
        QTest::newRow("format NULL format") << "format(12, null)" << Null;

        // The value decides how the format is read: a number takes the N, F and D forms above,
        // while a text holding a date takes date patterns.
        QTest::newRow("format date") << "format('2024-03-05', 'd MMM yyyy')" << "5 Mar 2024";
        QTest::newRow("format date and time") << "format('2024-03-05 14:07:09', 'yyyy-MM-dd HH:mm:ss')"
                                              << "2024-03-05 14:07:09";
        // Hour 0 is shown as 12 with AM on the twelve-hour clock.
        QTest::newRow("format twelve hours") << "format('2024-03-05 00:07:09', 'h:mm tt')" << "12:07 AM";
        QTest::newRow("format names") << "format('2024-03-05', 'dddd, MMMM dd')" << "Tuesday, March 05";
        // A single d or D is a short name for a whole date format. In a longer pattern, as in the
        // quoted text row, d is the day of the month.
        QTest::newRow("format short date") << "format('2024-03-05', 'd')" << "3/5/2024";
        QTest::newRow("format long date") << "format('2024-03-05', 'D')" << "Tuesday, March 5, 2024";
        // In SQL the doubled quotes are one quote each, so the function receives 'Week of' d/M.
        // The quoted words are copied, and their letters are not taken for date parts.
        QTest::newRow("format quoted text") << "format('2024-03-05', '''Week of'' d/M')" << "Week of 5/3";
        QTest::newRow("format fraction") << "format('2024-03-05 14:07:09.25', 'ss.fff')" << "09.250";
        QTest::newRow("format getdate") << "format(getdate(), 'yyyy')" << QString::number(today.year());
        QTest::newRow("format of a text") << "format('soon', 'd')" << errorOf("invalid for argument 1 of format");

        QTest::newRow("year") << "year('2024-03-05')" << "2024";
        QTest::newRow("month of a datetime") << "month('2024-03-05 10:00:00')" << "3";
        QTest::newRow("day") << "day('2024-03-05')" << "5";
        // A number counts days from 1900-01-01, so 0 falls in 1900 and 31 is 1900-02-01, whose day
        // is 1.
        QTest::newRow("year of a number") << "year(0)" << "1900";
        QTest::newRow("day of a number") << "day(31)" << "1";
        QTest::newRow("year of NULL") << "year(null)" << Null;
        QTest::newRow("month of a text") << "month('soon')" << errorOf("Conversion failed");

        QTest::newRow("datefromparts") << "datefromparts(2024, 2, 29)" << "2024-02-29";
        // 2023 has no 29 February. The call fails and does not move on to 1 March.
        QTest::newRow("datefromparts invalid") << "datefromparts(2023, 2, 29)" << errorOf("Cannot construct data type date");
        QTest::newRow("datefromparts NULL") << "datefromparts(2024, null, 1)" << Null;
        QTest::newRow("today") << "datefromparts(year(getdate()), month(getdate()), day(getdate()))"
                               << today.toString(Qt::ISODate);
        // Going back 5 days gives 29 February, 29 more 31 January, 31 more 31 December, and the
        // remaining 25 give 6 December.
        QTest::newRow("dateadd days back") << "dateadd(day, -90, '2024-03-05')" << "2023-12-06";
        QTest::newRow("dateadd abbreviation") << "dateadd(DD, 1, '2024-02-28')" << "2024-02-29";
        // February has no 31st, so the day is cut to the last one of the month. The year and
        // quarter rows follow the same rule: 30 November plus three months is 28 February.
        QTest::newRow("dateadd month to its end") << "dateadd(month, 1, '2024-01-31')" << "2024-02-29";
        QTest::newRow("dateadd year from leap day") << "dateadd(yy, -1, '2024-02-29')" << "2023-02-28";
        QTest::newRow("dateadd quarter") << "dateadd(q, 1, '2024-11-30')" << "2025-02-28";
        QTest::newRow("dateadd week") << "dateadd(wk, 2, '2024-12-25')" << "2025-01-08";
        // The count is cut to a whole number and not rounded: 1.9 adds one day.
        QTest::newRow("dateadd fraction cut off") << "dateadd(day, 1.9, '2024-03-05')" << "2024-03-06";
        QTest::newRow("dateadd keeps the time") << "dateadd(day, 1, '2024-03-09 12:00:00')" << "2024-03-10 12:00:00";
        // A date alone starts at midnight, so 36 hours lead to noon of the next day, and the
        // result gains a time. Adding days to a plain date gives a plain date again.
        QTest::newRow("dateadd hours to a date") << "dateadd(hh, 36, '2024-03-09')" << "2024-03-10 12:00:00";
        QTest::newRow("dateadd milliseconds") << "dateadd(ms, 250, '2024-03-05 10:00:00')" << "2024-03-05 10:00:00.250";
        QTest::newRow("dateadd to today") << "dateadd(day, 1, datefromparts(year(getdate()), month(getdate()), day(getdate())))"
                                          << today.addDays(1).toString(Qt::ISODate);
        QTest::newRow("dateadd NULL") << "dateadd(day, null, '2024-03-05')" << Null;
        // The T-SQL layer puts quotes around any word in this place, so an unknown part reaches
        // the function as a text and is refused there by name.
        QTest::newRow("dateadd unknown part") << "dateadd(fortnight, 1, '2024-03-05')" << errorOf("'fortnight' is not a recognized dateadd option");
        QTest::newRow("dateadd of a text") << "dateadd(day, 1, 'soon')" << errorOf("Conversion failed");
        QTest::newRow("dateadd by a text") << "dateadd(day, 'x', '2024-03-05')" << errorOf("varchar value 'x' to data type int");
        // 2024 plus 8000 is 10024, past the last year that a date can hold.
        QTest::newRow("dateadd past 9999") << "dateadd(year, 8000, '2024-03-05')" << errorOf("caused an overflow");
        // How a rule compares a stored date with a built one.
        QTest::newRow("dates compare") << "case when '2024-03-06' >= datefromparts(2024, 3, 5) then 1 else 0 end" << "1";
        // The dates are compared as texts, which works because year, month and day stand in that
        // order with fixed widths. Both sides are 2023-12-06 here; a time added to the result
        // would make it the longer, greater text and the comparison false.
        QTest::newRow("dates compare after dateadd") << "case when '2023-12-06' >= dateadd(day, -90, '2024-03-05') then 1 else 0 end" << "1";
    }

    void expression()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);

        QString actual;
        try {
            const QList<SqlResult> results = connection.execute(QStringLiteral("select ") + expression);
            // One statement must give exactly one result; its first row and column hold the value.
            QCOMPARE(results.size(), 1);
            const SqlValue value = results.first().rows.value(0).value(0);
            actual = value.isNull() ? Null : value.toDisplayText();
        } catch (const Error &e) {
            QVERIFY2(expected.startsWith(QStringLiteral("error: ")), qPrintable(e.description()));
            // Only a part of the message is compared, so the rows need not repeat its full
            // wording.
            QVERIFY2(e.description().contains(expected.mid(7)), qPrintable(e.description()));
            return;
        }
        // Also catches a missing error: the value that came back does not equal a text starting
        // with "error: ".
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(tst_TsqlFunctions)
#include "tst_tsql_functions.moc"
