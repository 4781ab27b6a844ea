// Conversions of column values and texts: rounding, ranges, Boolean words,
// NULL, and the leading number of a text.

#include "data/Convert.h"
#include "platform/Error.h"
#include "platform/TextRules.h"

#include <QTest>

using namespace qav;

// QTest stores table cells by meta type, so SqlValue is declared as one for the addColumn and
// QFETCH calls below. The macro belongs at global scope, outside the unnamed namespace, and takes
// the full type name.
Q_DECLARE_METATYPE(qav::SqlValue)

namespace {
// The error number a conversion throws, 0 when it succeeds.
template <typename F>
int errorOf(F &&f)
{
    // Only Error is caught. Another exception type leaves the helper and fails the test, and an
    // Error numbered 0 would look like success.
    try {
        f();
        return 0;
    } catch (const Error &e) {
        return e.number();
    }
}
} // namespace

class tst_Convert : public QObject
{
    Q_OBJECT

private slots:
    // Rows that expect an error carry 0 as a filler in the expected column; toInt16() does not
    // compare it. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    void toInt16_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("error");
        QTest::newRow("text 2.5 to even") << SqlValue::text("2.5") << 2 << 0;
        QTest::newRow("text 3.5 to even") << SqlValue::text("3.5") << 4 << 0;
        QTest::newRow("text -2.5") << SqlValue::text("-2.5") << -2 << 0;
        QTest::newRow("blanks around") << SqlValue::text("  7 ") << 7 << 0;
        QTest::newRow("exponent") << SqlValue::text("1e3") << 1000 << 0;
        QTest::newRow("hex") << SqlValue::text("&H10") << 16 << 0;
        // The upper limit applies to the rounded value: 32767.4 becomes 32767 and fits, while
        // 32767.5 goes to the even 32768 and overflows.
        QTest::newRow("decimal 32767.4") << SqlValue::decimal(32767.4) << 32767 << 0;
        QTest::newRow("decimal 32767.5 overflows") << SqlValue::decimal(32767.5) << 0 << int(errors::Overflow);
        QTest::newRow("text -32768") << SqlValue::text("-32768") << -32768 << 0;
        QTest::newRow("integer 40000") << SqlValue::integer(40000) << 0 << int(errors::Overflow);
        QTest::newRow("text 99999") << SqlValue::text("99999") << 0 << int(errors::Overflow);
        QTest::newRow("not a number") << SqlValue::text("high") << 0 << int(errors::TypeMismatch);
        QTest::newRow("empty text") << SqlValue::text("") << 0 << int(errors::TypeMismatch);
        // The whole text has to be a number here. leadingNumber() is the lenient counterpart that
        // stops at the letters.
        QTest::newRow("number then letters") << SqlValue::text("5x") << 0 << int(errors::TypeMismatch);
        QTest::newRow("NULL") << SqlValue::null() << 0 << int(errors::InvalidUseOfNull);
        // A true bit converts to -1, not 1.
        QTest::newRow("bit true") << SqlValue::boolean(true) << -1 << 0;
    }
    void toInt16()
    {
        QFETCH(SqlValue, value);
        QFETCH(int, expected);
        QFETCH(int, error);
        qint16 result = 0;
        // The lambda stores the result only if the conversion returns. The error number is
        // compared first, because QCOMPARE leaves the test on a mismatch and the value means
        // nothing after a throw.
        QCOMPARE(errorOf([&] { result = convert::toInt16(value); }), error);
        if (!error)
            QCOMPARE(int(result), expected);
    }

    // The words True and False match in any letter case, and other text has to be numeric. Both 2
    // and -1 count as true, so the rule is "not zero" rather than one special value.
    void toBoolean_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("error");
        QTest::newRow("True any case") << SqlValue::text("tRUE") << true << 0;
        QTest::newRow("False") << SqlValue::text("False") << false << 0;
        QTest::newRow("numeric text 0") << SqlValue::text("0") << false << 0;
        QTest::newRow("numeric text -1") << SqlValue::text("-1") << true << 0;
        QTest::newRow("integer 2") << SqlValue::integer(2) << true << 0;
        QTest::newRow("bit false") << SqlValue::boolean(false) << false << 0;
        QTest::newRow("yes is not a Boolean") << SqlValue::text("yes") << false << int(errors::TypeMismatch);
        QTest::newRow("empty") << SqlValue::text("") << false << int(errors::TypeMismatch);
        QTest::newRow("NULL") << SqlValue::null() << false << int(errors::InvalidUseOfNull);
    }
    void toBoolean()
    {
        QFETCH(SqlValue, value);
        QFETCH(bool, expected);
        QFETCH(int, error);
        // Starting from the opposite of the expected value keeps the last comparison from passing
        // on the initial value.
        bool result = !expected;
        QCOMPARE(errorOf([&] { result = convert::toBoolean(value); }), error);
        if (!error)
            QCOMPARE(result, expected);
    }

    // A decimal without a fraction prints without a point, so 3.0 becomes "3", and text passes
    // through with its outer blanks.
    void toText_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer") << SqlValue::integer(-42) << "-42";
        QTest::newRow("decimal") << SqlValue::decimal(2.5) << "2.5";
        QTest::newRow("whole decimal") << SqlValue::decimal(3) << "3";
        QTest::newRow("bit") << SqlValue::boolean(true) << "True";
        QTest::newRow("text kept") << SqlValue::text(" a ") << " a ";
    }
    void toText()
    {
        QFETCH(SqlValue, value);
        QFETCH(QString, expected);
        QCOMPARE(convert::toText(value), expected);
    }

    void nullIsNoText()
    {
        // NULL throws instead of turning into an empty text, so callers must deal with NULL before
        // they ask for text.
        QCOMPARE(errorOf([] { convert::toText(SqlValue::null()); }), int(errors::InvalidUseOfNull));
    }

    // This reading skips blanks even between digits, so " 1 2" gives 12, and stops at the first
    // character that cannot continue the number. Text without a leading number gives 0 and no
    // error.
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("whole") << "8" << 8.0;
        QTest::newRow("decimal") << "8.5" << 8.5;
        QTest::newRow("letters after") << "12abc" << 12.0;
        QTest::newRow("blanks inside") << " 1 2" << 12.0;
        QTest::newRow("letters") << "level" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("negative") << "-3" << -3.0;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // QCOMPARE compares doubles with a relative tolerance, so the rows that expect 0.0 need an
        // exact zero.
        QCOMPARE(convert::leadingNumber(text), expected);
    }

    // The strict reading of a number and the leading-number reading scan
    // alike: where a text is a number, its leading number is that number.
    void numberReadings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("leading");
        QTest::newRow("decimal") << "8.5" << true << 8.5;
        QTest::newRow("point first") << "-.5" << true << -0.5;
        QTest::newRow("point last") << "5." << true << 5.0;
        // The letter d marks an exponent just as e does: "1d3" is 1 times 1000.
        QTest::newRow("d exponent") << "1d3" << true << 1000.0;
        QTest::newRow("signed exponent") << "25E-1" << true << 2.5;
        QTest::newRow("blanks around") << " 7 " << true << 7.0;
        // An exponent without digits spoils the strict reading, but the leading number keeps what
        // came before it: "1e" gives 1 and "2e+" gives 2.
        QTest::newRow("exponent without digits") << "1e" << false << 1.0;
        QTest::newRow("exponent with a sign only") << "2e+" << false << 2.0;
        QTest::newRow("second point") << "1.5.3" << false << 1.5;
        QTest::newRow("sign alone") << "-" << false << 0.0;
        QTest::newRow("point alone") << "." << false << 0.0;
    }
    void numberReadings()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, leading);
        double number = 0;
        QCOMPARE(text::parseNumber(text, &number), isNumber);
        // The parsed value is compared only after a successful parse; what a failed parse leaves
        // in the variable is not tested.
        if (isNumber)
            QCOMPARE(number, leading);
        QCOMPARE(convert::leadingNumber(text), leading);
    }

    // A level is read from text in two steps, first the leading number and then rounding half to
    // even. "abc" therefore ends as level 0 rather than as an error.
    void levelRounding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::newRow("8.5 to 8") << "8.5" << 8;
        QTest::newRow("9.5 to 10") << "9.5" << 10;
        QTest::newRow("letters to 0") << "abc" << 0;
    }
    void levelRounding()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QCOMPARE(convert::roundToInt32(convert::leadingNumber(text)), level);
    }

    void sqlLiteralDoublesQuotes()
    {
        // Each single quote inside is doubled and the whole is wrapped in quotes. The null QString
        // on the next line still yields a complete literal, the two quotes alone.
        QCOMPARE(text::sqlLiteral(QStringLiteral("O'Brien's")), QStringLiteral("'O''Brien''s'"));
        QCOMPARE(text::sqlLiteral(QString()), QStringLiteral("''"));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Convert)
#include "tst_convert.moc"
