/*
 * Turns SqlValue cells and plain texts into QString, 16-bit and 32-bit integers, bool and double.
 * The integer conversions share one template that branches on the value's type, and a text is
 * wrapped as a SqlValue first so that it takes the same path. Boolean conversion goes the other
 * way: a text value is handed to the QString overload.
 */
#include "data/Convert.h"

#include "platform/Error.h"
#include "platform/TextRules.h"

#include <cmath>
#include <limits>

namespace qav::convert {

namespace {

const QString Source = QStringLiteral("QAV");

[[noreturn]] void throwNull()
{
    throw Error(errors::InvalidUseOfNull, QStringLiteral("Invalid use of Null"), Source);
}
[[noreturn]] void throwTypeMismatch()
{
    throw Error(errors::TypeMismatch, QStringLiteral("Type mismatch"), Source);
}
[[noreturn]] void throwOverflow()
{
    throw Error(errors::Overflow, QStringLiteral("Overflow"), Source);
}

template <typename Int>
Int roundToRange(double value)
{
    return text::roundToRange<Int>(value, Source);
}

template <typename Int>
Int valueToInt(const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Null: throwNull();
    case SqlValue::Type::Integer:
        // Checked before the cast, which would otherwise wrap: 40000 read as qint16 must overflow,
        // not come out as -25536.
        if (value.integerValue() < std::numeric_limits<Int>::min()
            || value.integerValue() > std::numeric_limits<Int>::max())
            throwOverflow();
        return Int(value.integerValue());
    case SqlValue::Type::Decimal: return roundToRange<Int>(value.decimalValue());
    // True is -1, not 1, so callers that compare the number with 1 miss it.
    case SqlValue::Type::Boolean: return value.booleanValue() ? Int(-1) : Int(0);
    case SqlValue::Type::Text: {
        double number = 0;
        if (!text::parseNumber(value.textValue(), &number))
            throwTypeMismatch();
        return roundToRange<Int>(number);
    }
    }
    // Reached only by a type value outside the cases above.
    throwTypeMismatch();
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

QString toText(const SqlValue &value)
{
    if (value.isNull())
        throwNull();
    return value.toDisplayText();
}

qint16 toInt16(const SqlValue &value)
{
    return valueToInt<qint16>(value);
}

qint32 toInt32(const SqlValue &value)
{
    return valueToInt<qint32>(value);
}

bool toBoolean(const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Null: throwNull();
    case SqlValue::Type::Integer: return value.integerValue() != 0;
    // Tested without rounding, so 0.4 is true here although toInt32 makes 0 of it.
    case SqlValue::Type::Decimal: return value.decimalValue() != 0;
    case SqlValue::Type::Boolean: return value.booleanValue();
    case SqlValue::Type::Text: return toBoolean(value.textValue());
    }
    throwTypeMismatch();
}

qint16 toInt16(const QString &text)
{
    return toInt16(SqlValue::text(text));
}

qint32 toInt32(const QString &text)
{
    return toInt32(SqlValue::text(text));
}

bool toBoolean(const QString &text)
{
    const QString word = text.trimmed();
    if (word.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    double number = 0;
    // The words failed to match, so the text must be a number: "2" gives true, "0" false, and a
    // text that does not parse throws.
    if (!text::parseNumber(text, &number))
        throwTypeMismatch();
    return number != 0;
}

double leadingNumber(const QString &text)
{
    // Blanks and line feeds are passed over wherever they stand.
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (!isBlank(c) && c != u'\n')
            s.append(c);
    }
    QString number = s.left(text::numberPrefixLength(s));
    if (number.isEmpty())
        return 0;
    number.replace(u'd', u'e').replace(u'D', u'e');
    if (number.endsWith(u'.'))
        number.chop(1);
    return number.toDouble();
}

qint16 roundToInt16(double value)
{
    return roundToRange<qint16>(value);
}

qint32 roundToInt32(double value)
{
    return roundToRange<qint32>(value);
}

} // namespace qav::convert
