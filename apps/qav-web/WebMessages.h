#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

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
    // What the service did, for whoever watches the answers (the metrics,
    // the request log): the route that answered ("/api/alerts/{id}", empty
    // when no route was reached), how long the request waited for a database
    // connection and how long its login check and rules took (-1: it needed
    // none), and its ID only where the settings ask for IDs in the log.
    QByteArray route;
    qint64 poolWaitNs = -1;
    qint64 rulesNs = -1;
    QString loggedId;

    void addHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
};

// One answered request as the HTTP side saw it: the request's method (one
// of the methods HTTP defines, "OTHER" for any other token, "-" when the
// request was refused before its method was read), what the service did
// (WebResponse), the status, the time the handler took and the time from the
// request's first byte to the answer's last.
struct AnsweredRequest
{
    QByteArray method;
    QByteArray route;
    int status = 0;
    std::chrono::nanoseconds handling{0};
    std::chrono::nanoseconds total{0};
    qint64 poolWaitNs = -1;
    qint64 rulesNs = -1;
    QString loggedId;
};

// A request's method for the log: as sent when HTTP defines it, else "OTHER"
// (a method is any token, of any length, that a client chooses).
QByteArray loggedMethod(const QByteArray &method);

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
