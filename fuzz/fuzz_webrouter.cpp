// The web service's request router and the parsing of its headers. Whatever a
// client sends, a request is either refused with a 4xx status and a reason,
// or routed with values that keep the promises the service relies on: an ID
// and a group of plain text within their columns, an icon number of 1 to 5
// digits; a bearer token of visible ASCII; a login of plain text, trimmed.
#include "FuzzInput.h"

#include "RequestRouter.h"

using namespace qavweb;

namespace {

void checkRoute(const Route &route, const QByteArray &method, const QByteArray &target)
{
    const QString detail = QString::fromLatin1(method.toPercentEncoding() + ' ' + target.toPercentEncoding());
    switch (route.kind) {
    case Route::Kind::Refused:
        if (route.status < 400 || route.status > 499 || route.reason.isEmpty())
            fuzz::fail("a refusal has a 4xx status and a reason", detail);
        return;
    case Route::Kind::Alerts:
        if (route.id.trimmed().isEmpty() || route.id.size() > IdMaxLength || !isPlainText(route.id))
            fuzz::fail("a routed ID is plain text within its column", detail);
        if (route.group.size() > GroupMaxLength || !isPlainText(route.group))
            fuzz::fail("a routed group is plain text within its column", detail);
        break;
    case Route::Kind::Icon:
        if (route.icon < 0 || route.icon > 99999)
            fuzz::fail("an icon number has at most five digits", detail);
        break;
    case Route::Kind::Page:
        if (route.id.size() > IdMaxLength || !isPlainText(route.id))
            fuzz::fail("the page's ID is plain text within its column", detail);
        break;
    case Route::Kind::Health: break;
    }
    if (method != "GET" && method != "HEAD")
        fuzz::fail("only GET and HEAD are routed", detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // Raw bytes, not texts: a request may hold anything.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = bytes.split('\xff');
    const QByteArray method = parts.value(0);
    const QByteArray target = parts.value(1);
    const QByteArray header = parts.value(2);

    checkRoute(routeRequest(method, target), method, target);
    checkRoute(routeRequest("GET", target), "GET", target);

    if (const std::optional<QByteArray> token = bearerToken(header)) {
        for (char c : *token) {
            if (uchar(c) <= 0x20 || uchar(c) >= 0x7f)
                fuzz::fail("a bearer token is visible ASCII", QString::fromLatin1(header.toPercentEncoding()));
        }
    }
    if (const std::optional<QString> login = loginFromHeader(header)) {
        if (login->isEmpty() || login->size() > LoginMaxLength || !isPlainText(*login) || *login != login->trimmed())
            fuzz::fail("a login is trimmed plain text within its column",
                       QString::fromLatin1(header.toPercentEncoding()));
    }
    return 0;
}
