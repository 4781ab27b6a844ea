/*
 * Builds the answers that the service sends and the small texts that go with them. errorResponse()
 * wraps its reason in JSON and goes through jsonResponse(). addCommonHeaders() has to come last,
 * since it looks at the status and the headers already there before it adds some of its own.
 */
#include "qav-web/WebMessages.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace qavweb {

void WebResponse::addHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
}

// Names match without regard to case; the first match wins, and a missing header gives an empty
// value.
QByteArray WebResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

WebResponse jsonResponse(int status, QByteArray json)
{
    WebResponse response;
    response.status = status;
    response.contentType = "application/json; charset=utf-8";
    response.body = std::move(json);
    response.addHeader("Cache-Control", "no-store");
    return response;
}

WebResponse errorResponse(int status, const QString &reason)
{
    return jsonResponse(status, QJsonDocument(QJsonObject{{u"error"_s, reason}}).toJson(QJsonDocument::Compact));
}

void addCommonHeaders(WebResponse &response)
{
    response.addHeader("X-Content-Type-Options", "nosniff");
    response.addHeader("Referrer-Policy", "no-referrer");
    // The page brings its own policy; nothing else may load or frame anything.
    if (response.header("Content-Security-Policy").isEmpty())
        response.addHeader("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
    if (response.status == 405 && response.header("Allow").isEmpty())
        response.addHeader("Allow", AllowedMethods);
}

QByteArray loggedMethod(const QByteArray &method)
{
    static const QList<QByteArray> Defined{"GET",     "HEAD",    "POST",  "PUT",  "DELETE",
                                           "CONNECT", "OPTIONS", "TRACE", "PATCH"};
    // The comparison is case-sensitive, as HTTP methods are, so "get" is logged as OTHER.
    return Defined.contains(method) ? method : QByteArrayLiteral("OTHER");
}

QByteArray serverTiming(const char *name, qint64 nanoseconds)
{
    // Nanoseconds become milliseconds with three decimals: 1234567 for "rules" gives
    // rules;dur=1.235.
    return name + QByteArrayLiteral(";dur=") + QByteArray::number(double(nanoseconds) / 1e6, 'f', 3);
}

} // namespace qavweb
