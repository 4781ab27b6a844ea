#include "data/TsqlFunctions.h"

#include "platform/Utf8Text.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <optional>

namespace qav::tsql {

namespace {

// SQL Server's default language, us_english, formats as en-US.
const QLocale &usEnglish()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString textOf(sqlite3_value *value)
{
    return text::fromUtf8Exact(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
}

void resultText(sqlite3_context *context, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

bool anyNull(int count, sqlite3_value **arguments)
{
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(arguments[i]) == SQLITE_NULL)
            return true;
    }
    return false;
}

bool isNumber(sqlite3_value *value)
{
    const int type = sqlite3_value_type(value);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// A date as the embedded database keeps it ('2024-03-15', '2024-03-15
// 09:30:00', with or without a fraction or a T), or a number of days from
// 1900-01-01 as SQL Server reads a number as a datetime.
std::optional<QDateTime> dateTimeOf(sqlite3_value *value)
{
    if (isNumber(value)) {
        const double days = sqlite3_value_double(value);
        const QDateTime start(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
        return start.addMSecs(qint64(std::llround(days * 86400000.0)));
    }
    QString text = textOf(value).trimmed();
    if (text.size() > 10 && text[10] == u' ')
        text[10] = u'T';
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (moment.isValid())
        return moment;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    return std::nullopt;
}

const char *const DateConversionFailed = "Conversion failed when converting date and/or time from character string.";

// --- format: numbers -------------------------------------------------------

// The standard numeric formats N, F and D with an optional precision.
std::optional<QString> formatNumber(sqlite3_value *value, const QString &format)
{
    static const QRegularExpression standard(QStringLiteral("^([NnFfDd])(\\d{0,2})$"));
    const QRegularExpressionMatch match = standard.match(format);
    if (!match.hasMatch())
        return std::nullopt;
    const QChar kind = match.captured(1).at(0).toUpper();
    const bool precisionGiven = !match.captured(2).isEmpty();
    const int precision = match.captured(2).toInt();
    const bool integral = sqlite3_value_type(value) == SQLITE_INTEGER;
    if (kind == u'D') {
        if (!integral)
            return std::nullopt;
        const qint64 number = sqlite3_value_int64(value);
        const QString digits = QString::number(number < 0 ? -number : number);
        return (number < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(precision, u'0');
    }
    const int decimals = precisionGiven ? precision : 2;
    const QLocale &locale = kind == u'N' ? usEnglish() : QLocale::c();
    if (integral) {
        // Exact for every 64-bit integer, where a double would not be.
        const QString whole = locale.toString(sqlite3_value_int64(value));
        return decimals > 0 ? whole + u'.' + QString(decimals, u'0') : whole;
    }
    return locale.toString(sqlite3_value_double(value), 'f', decimals);
}

// --- format: dates ---------------------------------------------------------

QString datePart(const QDateTime &moment, QChar letter, int count)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    const auto padded = [](int number, int width) { return QString::number(number).rightJustified(width, u'0'); };
    switch (letter.unicode()) {
    case 'd':
        if (count >= 4)
            return usEnglish().dayName(date.dayOfWeek(), QLocale::LongFormat);
        if (count == 3)
            return usEnglish().dayName(date.dayOfWeek(), QLocale::ShortFormat);
        return padded(date.day(), count);
    case 'M':
        if (count >= 4)
            return usEnglish().monthName(date.month(), QLocale::LongFormat);
        if (count == 3)
            return usEnglish().monthName(date.month(), QLocale::ShortFormat);
        return padded(date.month(), count);
    case 'y': return count <= 2 ? padded(date.year() % 100, count) : padded(date.year(), count);
    case 'H': return padded(time.hour(), qMin(count, 2));
    case 'h': return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, qMin(count, 2));
    case 'm': return padded(time.minute(), qMin(count, 2));
    case 's': return padded(time.second(), qMin(count, 2));
    case 'f': return padded(time.msec(), 3).leftJustified(count, u'0').left(count);
    case 't': return QString::fromLatin1(time.hour() < 12 ? "AM" : "PM").left(count >= 2 ? 2 : 1);
    }
    return {};
}

// A custom .NET date pattern: runs of the letters d M y H h m s f t are
// fields; text in quotes and a character after a backslash are copied; any
// other character stands for itself.
QString formatDate(const QDateTime &moment, const QString &pattern)
{
    static const QString fields = QStringLiteral("dMyHhmsft");
    QString result;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (fields.contains(c)) {
            qsizetype end = i;
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            result += datePart(moment, c, int(end - i));
            i = end;
        } else if (c == u'\'' || c == u'"') {
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            result += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == u'\\' && i + 1 < pattern.size()) {
            result += pattern[i + 1];
            i += 2;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

// A one-letter format is a standard one: the short date 'd' and the long
// date 'D' of en-US; other letters are not known here.
std::optional<QString> standardDatePattern(const QString &format)
{
    if (format == u"d")
        return QStringLiteral("M/d/yyyy");
    if (format == u"D")
        return QStringLiteral("dddd, MMMM d, yyyy");
    if (format.size() == 1)
        return std::nullopt;
    return format;
}

// --- the functions -----------------------------------------------------------

void getdateFunction(sqlite3_context *context, int, sqlite3_value **)
{
    resultText(context, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void isnullFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    sqlite3_result_value(context, sqlite3_value_type(arguments[0]) == SQLITE_NULL ? arguments[1] : arguments[0]);
}

void lenFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    QString text = textOf(arguments[0]);
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    text.truncate(end);
    sqlite3_result_int64(context, text.toUcs4().size());
}

void identityFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int64(context, sqlite3_last_insert_rowid(sqlite3_context_db_handle(context)));
}

void spidFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int(context, *static_cast<const int *>(sqlite3_user_data(context)));
}

void concatFunction(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    if (count < 2 || count > 254) {
        sqlite3_result_error(context, "The concat function requires 2 to 254 arguments.", -1);
        return;
    }
    QByteArray joined;
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(arguments[i]) != SQLITE_NULL)
            joined.append(reinterpret_cast<const char *>(sqlite3_value_text(arguments[i])),
                          sqlite3_value_bytes(arguments[i]));
    }
    sqlite3_result_text(context, joined.constData(), int(joined.size()), SQLITE_TRANSIENT);
}

void formatFunction(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    if (anyNull(count, arguments)) {
        sqlite3_result_null(context);
        return;
    }
    const QString format = textOf(arguments[1]);
    std::optional<QString> text;
    if (isNumber(arguments[0])) {
        text = formatNumber(arguments[0], format);
    } else {
        const std::optional<QDateTime> moment = dateTimeOf(arguments[0]);
        if (!moment) {
            sqlite3_result_error(context, "Argument data type varchar is invalid for argument 1 of format function.",
                                 -1);
            return;
        }
        if (const std::optional<QString> pattern = standardDatePattern(format))
            text = formatDate(*moment, *pattern);
    }
    if (text)
        resultText(context, *text);
    else
        sqlite3_result_null(context);
}

// year, month and day; the part is the function's user data.
void datePartFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const std::optional<QDateTime> moment = dateTimeOf(arguments[0]);
    if (!moment) {
        sqlite3_result_error(context, DateConversionFailed, -1);
        return;
    }
    const QDate date = moment->date();
    const char part = *static_cast<const char *>(sqlite3_user_data(context));
    sqlite3_result_int(context, part == 'y' ? date.year() : part == 'm' ? date.month() : date.day());
}

void dateFromPartsFunction(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    if (anyNull(count, arguments)) {
        sqlite3_result_null(context);
        return;
    }
    const qint64 year = sqlite3_value_int64(arguments[0]);
    const qint64 month = sqlite3_value_int64(arguments[1]);
    const qint64 day = sqlite3_value_int64(arguments[2]);
    const bool inRange = year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
    const QDate date = inRange ? QDate(int(year), int(month), int(day)) : QDate();
    if (!date.isValid()) {
        sqlite3_result_error(context,
                             "Cannot construct data type date, some of the arguments have values which are "
                             "not valid.",
                             -1);
        return;
    }
    resultText(context, date.toString(Qt::ISODate));
}

} // namespace

bool registerFunctions(sqlite3 *db, const int *sessionId)
{
    static const char yearPart = 'y', monthPart = 'm', dayPart = 'd';
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Neither the time nor the @@ variables are deterministic: they differ
    // between calls or connections, and @@identity changes with every insert.
    const int varying = SQLITE_UTF8;
    const auto add = [db](const char *name, int count, int flags, const void *data,
                          void (*function)(sqlite3_context *, int, sqlite3_value **)) {
        return sqlite3_create_function(db, name, count, flags, const_cast<void *>(data), function, nullptr, nullptr)
               == SQLITE_OK;
    };
    return add("getdate", 0, varying, nullptr, getdateFunction) && add("isnull", 2, pure, nullptr, isnullFunction)
           && add("len", 1, pure, nullptr, lenFunction) && add("concat", -1, pure, nullptr, concatFunction)
           && add("format", 2, pure, nullptr, formatFunction) && add("year", 1, pure, &yearPart, datePartFunction)
           && add("month", 1, pure, &monthPart, datePartFunction) && add("day", 1, pure, &dayPart, datePartFunction)
           && add("datefromparts", 3, pure, nullptr, dateFromPartsFunction)
           && add("@@identity", 0, varying, nullptr, identityFunction)
           && add("@@spid", 0, varying, sessionId, spidFunction);
}

} // namespace qav::tsql
