/*
 * Turns a request's method and raw target into a Route, and checks texts that come from outside.
 * routeRequest() splits off the query, matches the path while it is still percent-encoded and
 * passes the rest to the builder for that path. An ID or a group is decoded first and checked for
 * characters and length afterwards, because both rules apply to the decoded text. The first failed
 * check ends the work with a refused route. bearerToken() and loginFromHeader() stand apart from
 * routing and read header values.
 */
#include "qav-web/RequestRouter.h"

#include <QList>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace qavweb {

namespace {

Route refused(int status, const QString &reason)
{
    Route route;
    route.status = status;
    route.reason = reason;
    return route;
}

// Percent-decoded UTF-8; nothing for a broken escape or broken UTF-8.
std::optional<QString> decodeComponent(const QByteArray &encoded, bool plusIsSpace)
{
    QByteArray bytes = encoded;
    // Done before the escapes are decoded, so that an escaped plus survives: "a+b%2Bc" becomes "a
    // b+c".
    if (plusIsSpace)
        bytes.replace('+', ' ');
    // fromPercentEncoding() reports no error for a broken escape, so two hex digits after each '%'
    // are required here: "%41" passes, "%4" at the end does not.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%'
            && (i + 2 >= bytes.size() || !isxdigit(uchar(bytes[i + 1])) || !isxdigit(uchar(bytes[i + 2]))))
            return std::nullopt;
    }
    const QByteArray raw = QByteArray::fromPercentEncoding(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() has to be asked after it.
    QString text = decoder(raw);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The value of the one query parameter that a route takes. Unknown
// parameters are refused, so that a typing error in a portal's link does not
// pass for the default, and so is the parameter given twice: a proxy and the
// service could each take a different one.
bool queryParameter(const QByteArray &query, const QByteArray &name, QString *value, QString *reason)
{
    bool seen = false;
    for (const QByteArray &pair : query.split('&')) {
        // An empty query splits into one empty pair, so it succeeds and leaves the value as the
        // caller set it.
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // Keys are compared as sent, without decoding: "%69d=7" is unknown where "id=7" is taken.
        // The first '=' separates, so "id=a=b" gives "a=b".
        const QByteArray key = equals < 0 ? pair : pair.left(equals);
        if (key != name) {
            *reason = QStringLiteral("unknown query parameter");
            return false;
        }
        if (std::exchange(seen, true)) {
            *reason = QStringLiteral("the query parameter %1 is given twice").arg(QLatin1StringView(name));
            return false;
        }
        const std::optional<QString> decoded = decodeComponent(equals < 0 ? QByteArray() : pair.mid(equals + 1), true);
        if (!decoded) {
            *reason = QStringLiteral("malformed query parameter");
            return false;
        }
        *value = *decoded;
    }
    return true;
}

// An empty text passes; the callers decide whether they need one. The length is in UTF-16 units,
// so a character written as a surrogate pair counts as two.
std::optional<QString> checkedText(const QString &text, int maxLength, const QString &what, QString *reason)
{
    if (!isPlainText(text)) {
        *reason = what + QStringLiteral(" holds control characters or broken UTF-8");
        return std::nullopt;
    }
    if (text.size() > maxLength) {
        *reason = what + QStringLiteral(" is longer than %1 characters").arg(maxLength);
        return std::nullopt;
    }
    return text;
}

Route alertsRoute(const QByteArray &encodedId, const QByteArray &query)
{
    QString reason;
    const std::optional<QString> decodedId = decodeComponent(encodedId, false);
    // Trimming serves the test for a blank ID alone; an accepted ID keeps its outer blanks.
    if (!decodedId || decodedId->trimmed().isEmpty())
        return refused(400, QStringLiteral("the ID is missing or malformed"));
    const std::optional<QString> id = checkedText(*decodedId, IdMaxLength, QStringLiteral("the ID"), &reason);
    if (!id)
        return refused(400, reason);
    QString groupText;
    if (!queryParameter(query, "group", &groupText, &reason))
        return refused(400, reason);
    const std::optional<QString> group = checkedText(groupText, GroupMaxLength, QStringLiteral("the group"), &reason);
    if (!group)
        return refused(400, reason);
    Route route;
    route.kind = Route::Kind::Alerts;
    route.id = *id;
    route.group = *group;
    return route;
}

Route iconRoute(const QByteArray &name)
{
    // "12.png": digits only, no sign or leading blank that toInt would take.
    const QByteArray digits = name.chopped(qMin<qsizetype>(name.size(), 4));
    // The cut above is capped at the name's size, since chopped() takes no more than that; a name
    // of four bytes or fewer leaves no digits and is refused. With five digits at most, toInt()
    // cannot overflow; "007.png" gives 7.
    if (!name.endsWith(".png") || digits.isEmpty() || digits.size() > 5
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refused(404, QStringLiteral("no such icon"));
    Route route;
    route.kind = Route::Kind::Icon;
    route.icon = digits.toInt();
    return route;
}

Route pageRoute(const QByteArray &query)
{
    QString reason, idText;
    if (!queryParameter(query, "id", &idText, &reason))
        return refused(400, reason);
    const std::optional<QString> id = checkedText(idText, IdMaxLength, QStringLiteral("the ID"), &reason);
    if (!id)
        return refused(400, reason);
    Route route;
    route.kind = Route::Kind::Page;
    route.id = *id;
    return route;
}

} // namespace

bool isPlainText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
        // A high surrogate looks ahead and a low one looks back, so a pair passes at both halves,
        // while a lone half or a pair in the wrong order fails.
        if (c.isHighSurrogate() && (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()))
            return false;
        if (c.isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return false;
    }
    return true;
}

Route routeRequest(const QByteArray &method, const QByteArray &target)
{
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    const QByteArray query = question < 0 ? QByteArray() : target.mid(question + 1);

    static const QByteArray AlertsPrefix = "/api/alerts/";
    static const QByteArray IconsPrefix = "/api/icons/";
    // Matching the encoded path keeps an escaped slash inside its segment: "/api/alerts/a%2Fb"
    // carries the ID "a/b", while "/api/alerts/a/b" is no route.
    const bool known = path == "/" || path == "/widget" || path == "/health" || path == "/metrics"
                       || (path.startsWith(AlertsPrefix) && !path.mid(AlertsPrefix.size()).contains('/'))
                       || (path.startsWith(IconsPrefix) && !path.mid(IconsPrefix.size()).contains('/'));
    if (!known)
        return refused(404, QStringLiteral("no such route"));
    // Comes after the path test, so that a POST to an unknown path gets 404 and a POST to
    // "/widget" gets 405.
    if (method != "GET" && method != "HEAD")
        return refused(405, QStringLiteral("only GET is served"));

    if (path == "/" || path == "/widget")
        return pageRoute(query);
    if (path == "/health" || path == "/metrics") {
        if (!query.isEmpty())
            return refused(400, QStringLiteral("%1 takes no parameters").arg(QLatin1StringView(path)));
        Route route;
        route.kind = path == "/health" ? Route::Kind::Health : Route::Kind::Metrics;
        return route;
    }
    if (path.startsWith(AlertsPrefix))
        return alertsRoute(path.mid(AlertsPrefix.size()), query);
    if (!query.isEmpty())
        return refused(400, QStringLiteral("an icon takes no parameters"));
    return iconRoute(path.mid(IconsPrefix.size()));
}

std::optional<QByteArray> bearerToken(const QByteArray &authorization)
{
    static const QByteArray Scheme = "bearer ";
    const QByteArray value = authorization.trimmed();
    // The scheme's case does not matter. "Bearer " without a token is trimmed to six characters,
    // fewer than the seven of Scheme, and gives nothing.
    if (value.size() <= Scheme.size() || value.left(Scheme.size()).toLower() != Scheme)
        return std::nullopt;
    const QByteArray token = value.mid(Scheme.size()).trimmed();
    if (!isTokenText(token))
        return std::nullopt;
    return token;
}

bool isTokenText(const QByteArray &token)
{
    // Passes 0x21 to 0x7E. A blank inside fails, so "Bearer a b" yields no token.
    return !token.isEmpty()
           && std::all_of(token.begin(), token.end(), [](char c) { return uchar(c) > 0x20 && uchar(c) < 0x7f; });
}

QByteArray routePattern(Route::Kind kind)
{
    switch (kind) {
    case Route::Kind::Page: return "/widget";
    case Route::Kind::Alerts: return "/api/alerts/{id}";
    case Route::Kind::Icon: return "/api/icons/{n}.png";
    case Route::Kind::Health: return "/health";
    case Route::Kind::Metrics: return "/metrics";
    case Route::Kind::Refused: break;
    }
    return {};
}

std::optional<QString> loginFromHeader(const QByteArray &value)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Trimming comes before the length and character tests, so blanks or a tab around the login
    // are dropped, while a tab inside it refuses the value.
    const QString text = QString(decoder(value)).trimmed();
    if (decoder.hasError() || text.isEmpty() || text.size() > LoginMaxLength || !isPlainText(text))
        return std::nullopt;
    return text;
}

} // namespace qavweb
