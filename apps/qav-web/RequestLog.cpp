/*
 * Formats one answered request as a single line of key=value fields, leaving out the optional ones
 * that have no value.
 */
#include "qav-web/RequestLog.h"

#include <cstdio>
#include <ctime>

namespace qavweb {

namespace {

// Keeps three decimals, that is whole microseconds: 1234000 ns becomes "1.234".
QByteArray milliseconds(qint64 nanoseconds)
{
    return QByteArray::number(double(nanoseconds) / 1e6, 'f', 3);
}

// ISO 8601 in UTC with milliseconds, without QDateTime's general formatting:
// this runs for every request.
QByteArray utcTime(std::chrono::system_clock::time_point time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Splits the count: 1746100800123 ms gives 1746100800 s for the calendar fields and 123 for
    // the fraction.
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    const int n
        = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                        parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, int(ms % 1000));
    return QByteArray(text, n);
}

} // namespace

QByteArray requestLogLine(const AnsweredRequest &request, std::chrono::system_clock::time_point time)
{
    QByteArray line = "qav-web: request time=" + utcTime(time);
    line += " method=" + request.method + " route=" + (request.route.isEmpty() ? "-" : request.route);
    line += " status=" + QByteArray::number(request.status);
    line += " duration_ms=" + milliseconds(request.total.count());
    // A negative time means not measured; a measured zero is still written.
    if (request.poolWaitNs >= 0)
        line += " pool_wait_ms=" + milliseconds(request.poolWaitNs);
    if (request.rulesNs >= 0)
        line += " rules_ms=" + milliseconds(request.rulesNs);
    if (!request.loggedId.isNull()) {
        // An ID holds no control character (the router refuses them).
        QByteArray id = request.loggedId.toUtf8();
        // The backslash goes first, or the one added before a quote would itself be doubled: a"b
        // must become a\"b.
        id.replace('\\', "\\\\").replace('"', "\\\"");
        line += " id=\"" + id + '"';
    }
    return line + '\n';
}

} // namespace qavweb
