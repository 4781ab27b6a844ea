// The conversions of column values and texts. Beyond not crashing (undefined
// behaviour included, e.g. a NaN or huge number converted to an integer):
//  - a text converts to a 16-bit or 32-bit number exactly when it reads as a
//    number, and then to that number rounded (or fails with Overflow, as the
//    rounding does),
//  - a decimal converts as its rounding does; a whole number in range stays
//    itself and rounding moves a value by at most one half,
//  - a text converts to a Boolean as True/False or as its number,
//  - a literal made of any text is one string-literal token of the SQL
//    tokeniser and doubles every quote,
//  - trimming spaces twice changes nothing.
#include "FuzzInput.h"

#include "data/Convert.h"
#include "data/TsqlDialect.h"
#include "platform/Error.h"
#include "platform/TextRules.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using namespace qav;

namespace {

template <typename F>
auto attempt(F f) -> std::optional<decltype(f())>
{
    try {
        return f();
    } catch (const Error &) {
        return std::nullopt;
    }
}

template <typename F>
int errorNumber(F f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.number();
    }
    return 0;
}

void checkText(const QString &text)
{
    double number = 0;
    const bool isNumber = text::parseNumber(text, &number);
    const int int16Error = errorNumber([&] { convert::toInt16(text); });
    const int int32Error = errorNumber([&] { convert::toInt32(text); });
    if (!isNumber) {
        if (int16Error == 0 || int32Error == 0)
            fuzz::fail("a text that is not a number does not convert", fuzz::visible(text));
    } else {
        if (int16Error != errorNumber([&] { convert::roundToInt16(number); })
            || (int16Error == 0 && convert::toInt16(text) != convert::roundToInt16(number)))
            fuzz::fail("toInt16 of a text is roundToInt16 of its number",
                       fuzz::visible(text) + QStringLiteral(" reads as %1").arg(number, 0, 'g', 17));
        if (int32Error != errorNumber([&] { convert::roundToInt32(number); })
            || (int32Error == 0 && convert::toInt32(text) != convert::roundToInt32(number)))
            fuzz::fail("toInt32 of a text is roundToInt32 of its number",
                       fuzz::visible(text) + QStringLiteral(" reads as %1").arg(number, 0, 'g', 17));
    }
    const std::optional<bool> boolean = attempt([&] { return convert::toBoolean(text); });
    const QString word = text.trimmed();
    if (word.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
        if (boolean != true)
            fuzz::fail("\"True\" is true", fuzz::visible(text));
    } else if (word.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
        if (boolean != false)
            fuzz::fail("\"False\" is false", fuzz::visible(text));
    } else if (boolean.has_value() != isNumber || (isNumber && *boolean != (number != 0))) {
        fuzz::fail("a text is a Boolean as its number", fuzz::visible(text));
    }
    if (attempt([&] { return convert::toBoolean(SqlValue::text(text)); }) != boolean)
        fuzz::fail("a text value converts as its text", fuzz::visible(text));

    (void)convert::leadingNumber(text);

    const QString literal = text::sqlLiteral(text);
    const QList<tsql::Token> tokens = tsql::tokenize(literal);
    if (tokens.size() != 1 || tokens.first().kind != tsql::TokenKind::String
        || literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")) != text)
        fuzz::fail("a literal is one string token holding the text",
                   fuzz::visible(text) + QStringLiteral(" -> ") + fuzz::visible(literal));

    const QString trimmed = text::trimSpaces(text);
    if (text::trimSpaces(trimmed) != trimmed || trimmed.startsWith(u' ') || trimmed.endsWith(u' '))
        fuzz::fail("trimming spaces is complete", fuzz::visible(text));
    if (convert::toText(SqlValue::text(text)) != text)
        fuzz::fail("a text value reads as its text", fuzz::visible(text));
}

template <typename Int>
void checkDecimal(double value, Int (*round)(double), Int (*fromValue)(const SqlValue &))
{
    const std::optional<Int> rounded = attempt([&] { return round(value); });
    const std::optional<Int> converted = attempt([&] { return fromValue(SqlValue::decimal(value)); });
    if (rounded != converted)
        fuzz::fail("a decimal converts as its rounding", QString::number(value, 'g', 17));
    if (rounded) {
        if (!std::isfinite(value) || std::fabs(double(*rounded) - value) > 0.5)
            fuzz::fail("rounding moves a number by at most one half", QString::number(value, 'g', 17));
        if (std::fabs(double(*rounded) - value) == 0.5 && (*rounded % 2) != 0)
            fuzz::fail("halves round to even", QString::number(value, 'g', 17));
    } else if (std::isfinite(value) && value == std::nearbyint(value) && value >= std::numeric_limits<Int>::min()
               && value <= std::numeric_limits<Int>::max()) {
        fuzz::fail("a whole number in range converts", QString::number(value, 'g', 17));
    }
    // The display text of any number is again a number, or not a number at all
    // (infinities and NaN), but never crashes.
    (void)attempt([&] { return convert::toText(SqlValue::decimal(value)); });
}

void checkInteger(qint64 value)
{
    const std::optional<qint16> small = attempt([&] { return convert::toInt16(SqlValue::integer(value)); });
    const bool fits = value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
    if (small.has_value() != fits || (fits && *small != value))
        fuzz::fail("an integer converts to 16 bits exactly when it fits", QString::number(value));
    const std::optional<bool> boolean = attempt([&] { return convert::toBoolean(SqlValue::integer(value)); });
    if (boolean != (value != 0))
        fuzz::fail("an integer is true when not zero", QString::number(value));
    const QString text = convert::toText(SqlValue::integer(value));
    if (attempt([&] { return convert::toInt32(text); })
        != attempt([&] { return convert::toInt32(SqlValue::integer(value)); }))
        fuzz::fail("an integer and its text convert alike", QString::number(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024)
        return 0;
    if (size >= 8) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        checkDecimal<qint16>(value, &convert::roundToInt16, &convert::toInt16);
        checkDecimal<qint32>(value, &convert::roundToInt32, &convert::toInt32);
        qint64 integer = 0;
        std::memcpy(&integer, data, sizeof integer);
        checkInteger(integer);
    }
    checkText(fuzz::pieces(data, size, 1).first());
    return 0;
}
