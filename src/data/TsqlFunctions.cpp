/*
 * Gives an SQLite connection the T-SQL functions that rewritten statements call, so that dates,
 * formatting and the @@ values behave there as on SQL Server. registerFunctions installs the
 * callbacks under their T-SQL names, and SQLite then calls them with raw values. A callback deals
 * with NULL first, turns its arguments into Qt types with the small readers at the top, computes,
 * and sets one result or one error on the context. Dates travel as ISO text, so what one function
 * returns another can read, as in year(dateadd(day, 1, getdate())). The only state from outside is
 * the connection itself and the session number behind the pointer given at registration.
 */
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

// Numbers come out in SQLite's text spelling, so len(123) counts three characters. Callers sort
// out NULL beforehand, since here it could not be told from an empty text.
QString textOf(sqlite3_value *value)
{
    return text::fromUtf8Exact(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
}

// SQLITE_TRANSIENT makes SQLite take its own copy before the call returns; the byte array dies at
// the end of this function.
void resultText(sqlite3_context *context, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// For functions where one NULL argument makes the whole result NULL. isnull and concat must not
// use it, because they give NULL a meaning of their own.
bool anyNull(int count, sqlite3_value **arguments)
{
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(arguments[i]) == SQLITE_NULL)
            return true;
    }
    return false;
}

// Looks at the storage class and converts nothing: the text '42' is not a number here and will be
// read as a date instead.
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
        // Texts below yield local time while this is UTC. That does no harm as long as callers
        // take only date() and time() from the result and never compare or convert the moments.
        const QDateTime start(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
        // 1.5 becomes 129600000 ms, which is 1900-01-02 12:00; negative numbers reach back before
        // 1900. Rounding to the nearest millisecond absorbs the error of day fractions that a
        // double cannot hold exactly.
        return start.addMSecs(qint64(std::llround(days * 86400000.0)));
    }
    QString text = textOf(value).trimmed();
    // Index 10 is the place right after 'yyyy-MM-dd', so both separators lead to the same parse.
    // The size test also keeps a bare date from being indexed past its end.
    if (text.size() > 10 && text[10] == u' ')
        text[10] = u'T';
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (moment.isValid())
        return moment;
    // Second reading for a text that did not pass as date and time: a bare date means midnight.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    return std::nullopt;
}

// Shared by year, month, day and dateadd; format reports an unreadable date in other words.
const char *const DateConversionFailed = "Conversion failed when converting date and/or time from character string.";

// --- format: numbers -------------------------------------------------------

// The standard numeric formats N, F and D with an optional precision.
std::optional<QString> formatNumber(sqlite3_value *value, const QString &format)
{
    static const QRegularExpression standard(QStringLiteral("^([NnFfDd])(\\d{0,2})$"));
    const QRegularExpressionMatch match = standard.match(format);
    // An empty optional means that the format is not known here, and formatFunction turns it into
    // NULL rather than an error.
    if (!match.hasMatch())
        return std::nullopt;
    const QChar kind = match.captured(1).at(0).toUpper();
    // toInt gives 0 for an empty capture, so without this flag "N" could not be told from "N0".
    const bool precisionGiven = !match.captured(2).isEmpty();
    const int precision = match.captured(2).toInt();
    const bool integral = sqlite3_value_type(value) == SQLITE_INTEGER;
    if (kind == u'D') {
        // D is for whole numbers only; a value stored as a float gives NULL, even 5.0.
        if (!integral)
            return std::nullopt;
        const qint64 number = sqlite3_value_int64(value);
        const QString digits = QString::number(number < 0 ? -number : number);
        // The padding counts digits only and the sign goes in front: -42 with D5 gives "-00042". A
        // number longer than the precision is kept whole.
        return (number < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(precision, u'0');
    }
    const int decimals = precisionGiven ? precision : 2;
    // N groups thousands the en-US way and F does not: 1234567 gives "1,234,567.00" with N and
    // "1234567.0" with F1. One branch yields a temporary, which the const reference keeps alive to
    // the end of the function.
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
    // Pads but never cuts: March is "3" for M and "03" for MM, and day 15 stays "15" for a single
    // d.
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
    // One or two letters keep the last two digits, so 2005 gives "5" and "05". Longer runs write
    // the full year, padded to the run's length.
    case 'y': return count <= 2 ? padded(date.year() % 100, count) : padded(date.year(), count);
    case 'H': return padded(time.hour(), qMin(count, 2));
    // Midnight and noon both read 12, and 13 reads 1.
    case 'h': return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, qMin(count, 2));
    case 'm': return padded(time.minute(), qMin(count, 2));
    case 's': return padded(time.second(), qMin(count, 2));
    // Milliseconds are first written as three digits, then cut or extended with zeros on the
    // right, as digits after a decimal point need. 45 ms gives "0", "04", "045" and "0450" for one
    // to four letters; nothing is rounded.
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
    // No step in the header: each branch moves i past what it has consumed, and a new branch must
    // do so too or the loop will not end.
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (fields.contains(c)) {
            qsizetype end = i;
            // The length of the run picks the spelling, so "yyyy-MM" is a field of four, a literal
            // dash and a field of two.
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            result += datePart(moment, c, int(end - i));
            i = end;
        } else if (c == u'\'' || c == u'"') {
            // Without a closing quote the rest of the pattern is literal text. i then ends one
            // past the size, which the loop condition allows for.
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            result += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == u'\\' && i + 1 < pattern.size()) {
            // A backslash at the very end has nothing to escape, so it fails the size test above
            // and is copied by the last branch.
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
    // Letter case matters: for 2024-03-15, 'd' leads to "3/15/2024" and 'D' to "Friday, March 15,
    // 2024".
    if (format == u"d")
        return QStringLiteral("M/d/yyyy");
    if (format == u"D")
        return QStringLiteral("dddd, MMMM d, yyyy");
    // Must come after the two known letters. Longer formats, and the empty one, pass through as
    // custom patterns.
    if (format.size() == 1)
        return std::nullopt;
    return format;
}

// --- the functions -----------------------------------------------------------

void getdateFunction(sqlite3_context *context, int, sqlite3_value **)
{
    // The machine's local time in whole seconds, in a spelling that dateTimeOf reads back and that
    // sorts by time when compared as text.
    resultText(context, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void isnullFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // Passing the value itself on keeps its storage class, so isnull(NULL, 5) stays an integer.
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
    // Only blanks at the end are dropped: 'ab  ' counts 2, ' ab' counts 3, and a trailing tab
    // counts too.
    while (end > 0 && text[end - 1] == u' ')
        --end;
    text.truncate(end);
    // Counts code points rather than UTF-16 units, so a character outside the basic plane, which
    // takes two QChars, counts once.
    sqlite3_result_int64(context, text.toUcs4().size());
}

void identityFunction(sqlite3_context *context, int, sqlite3_value **)
{
    // Asks the connection that is running the statement; SQLite answers 0 there before the first
    // insert.
    sqlite3_result_int64(context, sqlite3_last_insert_rowid(sqlite3_context_db_handle(context)));
}

void spidFunction(sqlite3_context *context, int, sqlite3_value **)
{
    // The number is read through the pointer at each call, so a later change by its owner shows up
    // at once.
    sqlite3_result_int(context, *static_cast<const int *>(sqlite3_user_data(context)));
}

void concatFunction(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    // Registered for any number of arguments, so SQLite does not check the count and this test has
    // to.
    if (count < 2 || count > 254) {
        sqlite3_result_error(context, "The concat function requires 2 to 254 arguments.", -1);
        return;
    }
    QByteArray joined;
    for (int i = 0; i < count; ++i) {
        // NULL adds nothing: concat('a', NULL, 1) gives 'a1', and with NULLs alone the result is
        // an empty text, not NULL. The UTF-8 bytes are joined directly, with no detour through
        // QString.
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
    // The storage class of the value, not the look of the format, decides between number and date
    // rules.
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
    // Still empty when the format was not recognised, which gives NULL; an unreadable date has
    // already left with an error.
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
    // Numbers work as well: month(31) is taken as 1900-02-01 and gives 2.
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
    // Tested in 64 bits before narrowing to int, where a month of 4294967298 would otherwise turn
    // into 2. A text that is no number reads as 0 and fails here. QDate then rejects what the
    // ranges let through, such as 2023-02-29.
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

// --- dateadd -----------------------------------------------------------------

enum class DateUnit { Year, Quarter, Month, Day, Week, Hour, Minute, Second, Millisecond };

// SQL Server's names of the parts that dateadd adds, and their abbreviations.
std::optional<DateUnit> dateUnitNamed(const QString &name)
{
    // Short names are easily confused: m is month while mi and n are minute, and y is day of year,
    // not year. Day of year and weekday add plain days, just as day does.
    static const QList<std::pair<QLatin1StringView, DateUnit>> names = {
        {QLatin1StringView("year"), DateUnit::Year},      {QLatin1StringView("yy"), DateUnit::Year},
        {QLatin1StringView("yyyy"), DateUnit::Year},      {QLatin1StringView("quarter"), DateUnit::Quarter},
        {QLatin1StringView("qq"), DateUnit::Quarter},     {QLatin1StringView("q"), DateUnit::Quarter},
        {QLatin1StringView("month"), DateUnit::Month},    {QLatin1StringView("mm"), DateUnit::Month},
        {QLatin1StringView("m"), DateUnit::Month},        {QLatin1StringView("dayofyear"), DateUnit::Day},
        {QLatin1StringView("dy"), DateUnit::Day},         {QLatin1StringView("y"), DateUnit::Day},
        {QLatin1StringView("day"), DateUnit::Day},        {QLatin1StringView("dd"), DateUnit::Day},
        {QLatin1StringView("d"), DateUnit::Day},          {QLatin1StringView("weekday"), DateUnit::Day},
        {QLatin1StringView("dw"), DateUnit::Day},         {QLatin1StringView("w"), DateUnit::Day},
        {QLatin1StringView("week"), DateUnit::Week},      {QLatin1StringView("wk"), DateUnit::Week},
        {QLatin1StringView("ww"), DateUnit::Week},        {QLatin1StringView("hour"), DateUnit::Hour},
        {QLatin1StringView("hh"), DateUnit::Hour},        {QLatin1StringView("minute"), DateUnit::Minute},
        {QLatin1StringView("mi"), DateUnit::Minute},      {QLatin1StringView("n"), DateUnit::Minute},
        {QLatin1StringView("second"), DateUnit::Second},  {QLatin1StringView("ss"), DateUnit::Second},
        {QLatin1StringView("s"), DateUnit::Second},       {QLatin1StringView("millisecond"), DateUnit::Millisecond},
        {QLatin1StringView("ms"), DateUnit::Millisecond},
    };
    for (const auto &[spelling, unit] : names) {
        if (name.compare(spelling, Qt::CaseInsensitive) == 0)
            return unit;
    }
    return std::nullopt;
}

// SQL Server's dates know no time zone: the sum is taken as if in UTC, so
// that a change of summer time never moves the clock.
QDateTime added(const QDateTime &local, DateUnit unit, qint64 number)
{
    // Beyond these the result leaves every year that SQL Server keeps.
    if (number < -100000000000LL || number > 100000000000LL)
        return {};
    const QDateTime moment(local.date(), local.time(), Qt::UTC);
    // For the units that Qt counts in int. The limit loses nothing: 4000000 months are over 333000
    // years, so a clamped sum still lands outside the years that dateaddFunction accepts, and
    // three times the limit still fits an int.
    const int clamped = int(qBound(qint64(-4000000), number, qint64(4000000)));
    switch (unit) {
    case DateUnit::Year: return moment.addYears(clamped);
    case DateUnit::Quarter: return moment.addMonths(clamped * 3);
    // Qt falls back to the last day of a shorter month: 2024-01-31 plus one month is 2024-02-29.
    case DateUnit::Month: return moment.addMonths(clamped);
    case DateUnit::Day: return moment.addDays(number);
    case DateUnit::Week: return moment.addDays(number * 7);
    // Cannot overflow, thanks to the limit at the top: 100000000000 hours are 3.6e14 seconds.
    case DateUnit::Hour: return moment.addSecs(number * 3600);
    case DateUnit::Minute: return moment.addSecs(number * 60);
    case DateUnit::Second: return moment.addSecs(number);
    case DateUnit::Millisecond: return moment.addMSecs(number);
    }
    return {};
}

// A whole number as SQL Server takes one for dateadd: a fraction is cut off,
// a text must read as a number.
std::optional<qint64> wholeNumberOf(sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_INTEGER)
        return sqlite3_value_int64(value);
    // Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The bounds keep the cast within 64 bits,
    // yet lie beyond the limit in added, so a huge value is still refused there.
    if (sqlite3_value_type(value) == SQLITE_FLOAT)
        return qint64(qBound(-1e12, std::trunc(sqlite3_value_double(value)), 1e12));
    bool ok = false;
    // The text must be a whole number once trimmed: ' 12 ' is taken, '1.5' is not.
    const qint64 number = textOf(value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// dateadd(part, number, date). The T-SQL layer hands the part over as text
// (see TsqlDialect.h). A date without a time of day (a date column, or what
// datefromparts gives) stays one as long as whole days, months or years are
// added, so that it compares with the stored dates as SQL Server's date type
// does; anything else comes back as 'yyyy-MM-dd HH:mm:ss', with the
// milliseconds when there are any.
void dateaddFunction(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    // Comes before the checks of each argument, so a NULL number or date gives NULL even when the
    // part is unknown. After that the first bad argument, from left to right, determines the
    // error.
    if (anyNull(count, arguments)) {
        sqlite3_result_null(context);
        return;
    }
    const QString name = textOf(arguments[0]);
    const std::optional<DateUnit> unit = dateUnitNamed(name);
    if (!unit) {
        const QByteArray message = QStringLiteral("'%1' is not a recognized dateadd option.").arg(name).toUtf8();
        sqlite3_result_error(context, message.constData(), int(message.size()));
        return;
    }
    const std::optional<qint64> number = wholeNumberOf(arguments[1]);
    if (!number) {
        const QByteArray message = QStringLiteral("Conversion failed when converting the varchar value '%1' to "
                                                  "data type int.")
                                       .arg(textOf(arguments[1]))
                                       .toUtf8();
        sqlite3_result_error(context, message.constData(), int(message.size()));
        return;
    }
    const std::optional<QDateTime> moment = dateTimeOf(arguments[2]);
    if (!moment) {
        sqlite3_result_error(context, DateConversionFailed, -1);
        return;
    }
    const QDateTime result = added(*moment, *unit, *number);
    // Covers both outcomes of too large a sum: the invalid moment that added returns past its
    // limit, and a valid one outside years 1 to 9999.
    if (!result.isValid() || result.date().year() < 1 || result.date().year() > 9999) {
        sqlite3_result_error(context, "Adding a value to a 'datetime' column caused an overflow.", -1);
        return;
    }
    // Relies on the order of DateUnit, where Year to Week stand before Hour. A new unit has to go
    // on the proper side of that line.
    const bool wholeDays = *unit <= DateUnit::Week;
    // Ten characters are exactly 'yyyy-MM-dd'. Numbers are excluded because their text can be as
    // long, for example 45000.1234.
    const bool dateOnly = !isNumber(arguments[2]) && textOf(arguments[2]).trimmed().size() == 10;
    // One day added to '2024-03-15' gives '2024-03-16', but one hour gives '2024-03-15 01:00:00'.
    if (wholeDays && dateOnly)
        resultText(context, result.date().toString(Qt::ISODate));
    else if (result.time().msec() != 0)
        resultText(context, result.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    else
        resultText(context, result.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace

// Call it on an open connection before any statement that uses these names. sessionId is kept as a
// pointer, so the int must outlive the connection. On false, the functions before the failing one
// are installed and the later ones are not.
bool registerFunctions(sqlite3 *db, const int *sessionId)
{
    // Static because SQLite holds on to their addresses as user data long after this function has
    // returned.
    static const char yearPart = 'y', monthPart = 'm', dayPart = 'd';
    // The flag lets SQLite reuse a result for equal arguments within a statement, so it is only
    // for functions that depend on their arguments alone.
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Neither the time nor the @@ variables are deterministic: they differ
    // between calls or connections, and @@identity changes with every insert.
    const int varying = SQLITE_UTF8;
    const auto add = [db](const char *name, int count, int flags, const void *data,
                          void (*function)(sqlite3_context *, int, sqlite3_value **)) {
        // The cast is there for the C signature only; the callbacks read their user data through
        // const pointers.
        return sqlite3_create_function(db, name, count, flags, const_cast<void *>(data), function, nullptr, nullptr)
               == SQLITE_OK;
    };
    // The @@ names carry no arguments because rewriteStatement spells them as calls, [@@spid]().
    // The names must match that spelling.
    return add("getdate", 0, varying, nullptr, getdateFunction) && add("isnull", 2, pure, nullptr, isnullFunction)
           && add("len", 1, pure, nullptr, lenFunction) && add("concat", -1, pure, nullptr, concatFunction)
           && add("format", 2, pure, nullptr, formatFunction) && add("year", 1, pure, &yearPart, datePartFunction)
           && add("month", 1, pure, &monthPart, datePartFunction) && add("day", 1, pure, &dayPart, datePartFunction)
           && add("datefromparts", 3, pure, nullptr, dateFromPartsFunction)
           && add("dateadd", 3, pure, nullptr, dateaddFunction)
           && add("@@identity", 0, varying, nullptr, identityFunction)
           && add("@@spid", 0, varying, sessionId, spidFunction);
}

} // namespace qav::tsql
