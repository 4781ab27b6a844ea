// The web service's request router and the parsing of its headers. Whatever a
// client sends, a request is either refused with a 4xx status and a reason,
// or routed with values that keep the promises the service relies on: an ID
// and a group of plain text within their columns, an icon number of 1 to 5
// digits; a bearer token of visible ASCII; a login of plain text, trimmed.
// The whole input is also read as the raw bytes of one connection: however
// the bytes arrive (at once or a byte at a time), the same requests come out;
// no login or token holds a control character; a refusal is an error answer
// with the service's headers. The request log's line of a routed ID is one
// line, without a control character.
#include "FuzzInput.h"

#include "qav-web/RequestLog.h"
#include "qav-web/RequestReader.h"
#include "qav-web/RequestRouter.h"

#include <algorithm>

using namespace qavweb;

namespace {

void checkLogLine(const QString &id, const QString &detail)
{
    AnsweredRequest answered;
    answered.method = loggedMethod("GET");
    answered.route = routePattern(Route::Kind::Alerts);
    answered.loggedId = id;
    const QByteArray line = requestLogLine(answered, std::chrono::system_clock::now());
    if (!line.endsWith('\n')
        || std::any_of(line.begin(), line.end() - 1, [](char c) { return uchar(c) < 0x20 || c == 0x7f; }))
        fuzz::fail("the log line of a routed ID is one line without control characters", detail);
}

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
        checkLogLine(route.id, detail);
        break;
    case Route::Kind::Icon:
        if (route.icon < 0 || route.icon > 99999)
            fuzz::fail("an icon number has at most five digits", detail);
        break;
    case Route::Kind::Page:
        if (route.id.size() > IdMaxLength || !isPlainText(route.id))
            fuzz::fail("the page's ID is plain text within its column", detail);
        break;
    case Route::Kind::Health:
    case Route::Kind::Metrics: break;
    }
    if (method != "GET" && method != "HEAD")
        fuzz::fail("only GET and HEAD are routed", detail);
}

// The requests that a connection's bytes hold, given `piece` bytes at a
// time, written out as one text to compare. A refusal ends them (when it
// comes may depend on how much of an unfinished header there is to see).
QByteArray readConnection(const QByteArray &bytes, qsizetype piece)
{
    RequestReader reader("X-QAV-User");
    QByteArray pending, outcome;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        pending += bytes.mid(at, piece);
        for (;;) {
            pending.remove(0, qsizetype(reader.read(std::string_view(pending.constData(), size_t(pending.size())))));
            if (reader.state() == RequestReader::State::Refused) {
                const int status = reader.refusal().status;
                if (status < 400 || status > 599 || reader.refusal().header("X-Content-Type-Options").isEmpty())
                    fuzz::fail("a refusal is an error answer with the service's headers",
                               QString::fromLatin1(bytes.toPercentEncoding()));
                return outcome;
            }
            if (reader.state() != RequestReader::State::Complete)
                break;
            const WebRequest &request = reader.request();
            for (const QByteArray &value : {request.login, request.authorization}) {
                if (std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; }))
                    fuzz::fail("a login or token reaches the service without control characters",
                               QString::fromLatin1(bytes.toPercentEncoding()));
            }
            checkRoute(routeRequest(request.method, request.target), request.method, request.target);
            outcome += request.method + ' ' + request.target + ' ' + request.login.toPercentEncoding() + ' '
                       + request.authorization.toPercentEncoding() + (reader.keepAlive() ? " keep\n" : " close\n");
            reader.next();
        }
    }
    return outcome;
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

    if (readConnection(bytes, size) != readConnection(bytes, 1))
        fuzz::fail("a connection's requests do not depend on how its bytes arrive",
                   QString::fromLatin1(bytes.toPercentEncoding()));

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
