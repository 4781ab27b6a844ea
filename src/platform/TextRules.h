#pragma once

#include "platform/Error.h"

#include <QString>

#include <cmath>
#include <limits>

// Text and number rules that both libraries follow: what reads as a number,
// how a number becomes a whole number of 16 or 32 bits, which blanks are
// trimmed, how a value goes into a statement, and how a message breaks its
// lines.
namespace qav::text {

// Removes leading and trailing blanks (spaces only, not other white space).
inline QString trimSpaces(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u' ')
        ++start;
    while (end > start && text[end - 1] == u' ')
        --end;
    return text.mid(start, end - start);
}

// The text enclosed in single quotes, every single quote inside doubled.
inline QString sqlLiteral(const QString &text)
{
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

// A message's lines as a box shows them, each ended by one line feed: the
// system's own texts break lines with a carriage return and a line feed, and
// rules' texts often with a carriage return alone, which a terminal takes for
// a return to the start of the same line.
inline QString lineFeeds(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    return lines;
}

// The length of the number that opens a text, 0 when none does: a sign,
// digits with at most one decimal point (one digit at least), then an
// exponent (e or d, a sign, digits) only when it has digits of its own.
// No blanks are passed over; the callers decide which blanks a number may have.
inline qsizetype numberPrefixLength(QStringView s)
{
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    int digits = 0;
    while (i < s.size() && s[i].isDigit()) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && s[i].isDigit()) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        const qsizetype exponentDigits = j;
        while (j < s.size() && s[j].isDigit())
            ++j;
        if (j > exponentDigits)
            i = j;
    }
    return i;
}

// A text that reads as a number (blanks around it, sign, decimals, exponent,
// &H and &O notation). Returns false when it is not a number.
inline bool parseNumber(const QString &text, double *result)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    if (s.size() > 2 && s[0] == u'&' && (s[1].toUpper() == u'H' || s[1].toUpper() == u'O')) {
        bool ok = false;
        const qint64 n = s.mid(2).toLongLong(&ok, s[1].toUpper() == u'H' ? 16 : 8);
        if (!ok)
            return false;
        *result = double(n);
        return true;
    }
    // An exponent letter without digits stays outside the number, so the
    // text is not one.
    if (numberPrefixLength(s) != s.size())
        return false;
    QString normalized = s;
    normalized.replace(u'd', u'e').replace(u'D', u'e');
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    if (!ok && !std::isinf(value))
        return false;
    *result = value;
    return true;
}

// Rounds half to even and checks the range of the whole-number type; outside
// it the conversion fails with an overflow.
template <typename Int>
Int roundToRange(double value, const QString &source)
{
    if (!std::isfinite(value))
        throw Error(errors::Overflow, QStringLiteral("Overflow"), source);
    const double rounded = std::nearbyint(value); // the default rounding mode goes to the even neighbour
    if (rounded < double(std::numeric_limits<Int>::min()) || rounded > double(std::numeric_limits<Int>::max()))
        throw Error(errors::Overflow, QStringLiteral("Overflow"), source);
    return Int(rounded);
}

} // namespace qav::text
