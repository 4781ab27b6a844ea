#include "qav-web/WebService.h"

#include "qav-web/AlertJson.h"
#include "qav-web/RequestRouter.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace qavweb {

namespace {

// How long a request waits for a free session when there is no time limit.
constexpr std::chrono::milliseconds UnlimitedPoolWait{30000};

WebResponse jsonResponse(int status, const QJsonObject &object)
{
    return qavweb::jsonResponse(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

WebService::WebService(WebSettings settings, TokenStore tokens, SessionPool &pool, Watchdog *watchdog)
    : m_settings(std::move(settings)),
      m_tokens(std::move(tokens)),
      m_pool(pool),
      m_watchdog(watchdog),
      m_page(m_settings.frameAncestors)
{
}

WebResponse WebService::handle(const WebRequest &request)
{
    const Route route = routeRequest(request.method, request.target);
    WebResponse response;
    if (route.kind == Route::Kind::Refused) {
        response = errorResponse(route.status, route.reason);
    } else if (route.isApi() && !m_tokens.accepts(bearerToken(request.authorization).value_or(QByteArray()))) {
        response = errorResponse(401, u"a valid bearer token is required"_s);
        response.addHeader("WWW-Authenticate", "Bearer");
    } else {
        switch (route.kind) {
        case Route::Kind::Page: response = page(); break;
        case Route::Kind::Health: response = health(); break;
        case Route::Kind::Icon: response = icon(route.icon); break;
        case Route::Kind::Alerts: response = alerts(request, route.id, route.group); break;
        case Route::Kind::Refused: break;
        }
    }
    response.route = routePattern(route.kind);
    addCommonHeaders(response);
    return response;
}

bool WebService::answersAtOnce(const WebRequest &request) const
{
    const Route::Kind kind = routeRequest(request.method, request.target).kind;
    return kind == Route::Kind::Page || kind == Route::Kind::Icon || kind == Route::Kind::Refused;
}

WebResponse WebService::alerts(const WebRequest &request, const QString &id, const QString &group)
{
    const std::optional<QString> login = loginFromHeader(request.login);
    if (!login)
        return errorResponse(403, u"the portal's login header is missing or malformed"_s);
    const QString ruleGroup = group.isEmpty() ? m_settings.ruleGroup : group;

    const auto start = Watchdog::Clock::now();
    const bool limited = m_settings.timeLimitMs > 0;
    const std::chrono::milliseconds limit(m_settings.timeLimitMs);
    std::optional<SessionPool::Lease> session = m_pool.acquire(limited ? limit : UnlimitedPoolWait, ruleGroup);
    if (!session)
        return errorResponse(limited ? 504 : 503, u"no database connection became free in time"_s);

    std::atomic<bool> timedOut{false};
    const quint64 ticket
        = limited && m_watchdog ? m_watchdog->watch((*session)->sessionId(), start + limit, &timedOut) : 0;
    QElapsedTimer rulesTimer;
    rulesTimer.start();
    bool lookupFailed = false;
    const bool known = (*session)->knowsUser(*login, &lookupFailed);
    qav::IdAlerts run;
    if (known && !lookupFailed && !timedOut.load())
        run = (*session)->run(id, ruleGroup, m_settings.fixedText, timedOut);
    const bool fired = ticket && m_watchdog->finish(ticket);
    if (fired || timedOut.load() || run.stopped) {
        // The killed or still busy session starts afresh before anyone else
        // borrows it.
        (*session)->reset(nullptr);
        return errorResponse(504, u"the rules did not finish within the time limit"_s);
    }
    if (lookupFailed)
        return errorResponse(503, u"the users table could not be read"_s);
    if (!known)
        return errorResponse(403, u"the login is not an iMIS user"_s);
    const qint64 rulesNs = rulesTimer.nsecsElapsed();
    WebResponse response = jsonResponse(200, alertRunJson(run, id, ruleGroup));
    response.addHeader("Server-Timing", serverTiming("rules", rulesNs));
    return response;
}

WebResponse WebService::icon(int number) const
{
    const QByteArray png = m_icons.png(number);
    if (png.isEmpty())
        return errorResponse(404, u"no such icon"_s);
    WebResponse response;
    response.contentType = "image/png";
    response.body = png;
    // The numbering never changes, so a picture may be kept; only by the
    // browser that was allowed to fetch it.
    response.addHeader("Cache-Control", "private, max-age=604800, immutable");
    return response;
}

WebResponse WebService::health()
{
    // Sessions that are all at work show a service that is alive: the check
    // never waits for one, and a load balancer keeps sending requests.
    std::optional<SessionPool::Lease> session = m_pool.acquire(std::chrono::milliseconds(0));
    if (!session)
        return jsonResponse(200, QJsonObject{{u"database"_s, u"busy"_s}});
    const bool answers = (*session)->answers();
    return jsonResponse(answers ? 200 : 503, QJsonObject{{u"database"_s, answers ? u"ok"_s : u"unavailable"_s}});
}

WebResponse WebService::page() const
{
    WebResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = m_page.html();
    response.addHeader("Cache-Control", "no-cache");
    response.addHeader("Content-Security-Policy", m_page.policy());
    return response;
}

} // namespace qavweb
