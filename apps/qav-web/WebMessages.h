#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace qavweb {

// A request as the service needs it: method and target as sent, and the two
// headers it reads, byte for byte.
struct WebRequest
{
    QByteArray method = "GET";
    QByteArray target;
    QByteArray authorization;
    QByteArray login;
};

struct WebResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // besides Content-Type
    // The route that answered ("/api/alerts/{id}"), for whoever watches the
    // answers; empty when no route was reached.
    QByteArray route;

    void addHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
};

// The methods that a route serves, for the Allow header of a 405.
inline constexpr char AllowedMethods[] = "GET, HEAD";

WebResponse jsonResponse(int status, QByteArray json);

// A JSON error answer: {"error": reason}.
WebResponse errorResponse(int status, const QString &reason);

// Adds the headers that every answer carries, whoever made it: no guessing
// of types, no framing or loading of anything but the page, no referrer into
// the portal's logs, and Allow on a 405.
void addCommonHeaders(WebResponse &response);

// One entry of a Server-Timing header, in milliseconds: the login check and
// the rules of an alerts request ("rules"), the whole of the service's work
// ("service"). A portal's operator sees them in the browser's tools.
QByteArray serverTiming(const char *name, qint64 nanoseconds);

} // namespace qavweb
