/*
 * Answers web requests by running alert rules on pooled database sessions. handle() takes a
 * snapshot of the configuration, routes the request, checks the portal's token for API routes and
 * passes on to the method for that route; alerts() borrows a session, and ranAlerts() checks the
 * login and runs the rules on it. reload() builds a new configuration and swaps it in under
 * m_configMutex, while requests at work go on with their snapshot. The pool and the watchdog are
 * only referred to and must outlive the service.
 */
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

WebResponse pageResponse(const PageAssets &page)
{
    WebResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = page.html();
    // With no-cache a browser may keep the page but must ask again before each use, so a page
    // rebuilt by a reload is picked up.
    response.addHeader("Cache-Control", "no-cache");
    response.addHeader("Content-Security-Policy", page.policy());
    return response;
}

} // namespace

bool loadServiceTokens(const WebSettings &settings, ServiceTokens *tokens, QString *error)
{
    // Both files go into a local pair first, so on failure *tokens keeps what it had. An empty
    // metrics file name is no failure and leaves that store empty.
    ServiceTokens read;
    if (!read.portals.load(settings.tokensFile, error))
        return false;
    if (!settings.metricsTokensFile.isEmpty() && !read.metrics.load(settings.metricsTokensFile, error))
        return false;
    *tokens = std::move(read);
    return true;
}

WebService::Config::Config(const WebSettings &settings, ServiceTokens tokens)
    : settings(settings),
      tokens(std::move(tokens)),
      page(settings.frameAncestors)
{
}

WebService::WebService(const WebSettings &settings, ServiceTokens tokens, SessionPool &pool, Watchdog *watchdog)
    : m_started(settings),
      m_config(std::make_shared<const Config>(settings, std::move(tokens))),
      m_pool(pool),
      m_watchdog(watchdog)
{
}

std::shared_ptr<const WebService::Config> WebService::config() const
{
    // The lock covers only the copy of the pointer; the configuration behind it is const and lives
    // until the last request that holds it ends.
    std::lock_guard lock(m_configMutex);
    return m_config;
}

WebResponse WebService::handle(const WebRequest &request)
{
    // The request keeps the configuration it began with to its end, whatever
    // a reload does meanwhile.
    const std::shared_ptr<const Config> current = config();
    const Route route = routeRequest(request.method, request.target);
    WebResponse response;
    // Refusals come before the token check, so a refused route answers with its own status, token
    // or not. A request without a bearer token offers the empty one, which a store filled by
    // load() does not hold, as its tokens have at least 16 characters.
    if (route.kind == Route::Kind::Refused) {
        response = errorResponse(route.status, route.reason);
    } else if (route.isApi()
               && !current->tokens.portals.accepts(bearerToken(request.authorization).value_or(QByteArray()))) {
        response = errorResponse(401, u"a valid bearer token is required"_s);
        response.addHeader("WWW-Authenticate", "Bearer");
    } else {
        switch (route.kind) {
        case Route::Kind::Page: response = pageResponse(current->page); break;
        case Route::Kind::Health: response = health(); break;
        case Route::Kind::Icon: response = icon(route.icon); break;
        case Route::Kind::Alerts: response = alerts(*current, request, route.id, route.group); break;
        case Route::Kind::Metrics: response = metricsAnswer(*current, request); break;
        case Route::Kind::Refused: break;
        }
    }
    response.route = routePattern(route.kind);
    addCommonHeaders(response);
    return response;
}

bool WebService::answersAtOnce(const WebRequest &request) const
{
    // Health is left out because it asks a session whether it answers, and alerts because they may
    // wait for a session.
    const Route::Kind kind = routeRequest(request.method, request.target).kind;
    return kind == Route::Kind::Page || kind == Route::Kind::Icon || kind == Route::Kind::Metrics
           || kind == Route::Kind::Refused;
}

WebService::Reload WebService::reload(const QString &settingsPath)
{
    Reload result;
    QString error;
    WebSettings settings;
    ServiceTokens tokens;
    // Everything is read and checked before anything is replaced, and outside the lock, so file
    // access does not hold up requests.
    if (!readWebSettings(settingsPath, &settings, &error) || !loadServiceTokens(settings, &tokens, &error)) {
        result.report.append(u"reload failed, the tokens and settings stay as they were: "_s + error);
        m_metrics.reloaded(ServiceMetrics::ReloadResult::Failed);
        return result;
    }
    // What may not change while running stays as it started.
    const QStringList waiting = restartOnlyChanges(m_started, settings);
    auto next = std::make_shared<const Config>(settings, std::move(tokens));
    // Counted before the move below, which leaves next empty.
    const qsizetype portalTokens = next->tokens.portals.size(), metricsTokens = next->tokens.metrics.size();
    {
        std::lock_guard lock(m_configMutex);
        m_config = std::move(next);
    }
    m_metrics.reloaded(ServiceMetrics::ReloadResult::Done);
    result.done = true;
    result.report.append(
        u"reloaded %1: %2 portal tokens, %3 metrics tokens"_s.arg(settingsPath).arg(portalTokens).arg(metricsTokens));
    // The comparison was with the start settings, not with the last reload, so a waiting value is
    // reported again at each reload until the restart.
    if (!waiting.isEmpty())
        result.report.append(u"changed, but taken only at the next start: "_s + waiting.join(u", "_s));
    return result;
}

WebResponse WebService::alerts(const Config &config, const WebRequest &request, const QString &id, const QString &group)
{
    const std::optional<QString> login = loginFromHeader(request.login);
    if (!login)
        return errorResponse(403, u"the portal's login header is missing or malformed"_s);
    const QString ruleGroup = group.isEmpty() ? config.settings.ruleGroup : group;

    // The clock starts before the wait for a session, so waiting uses up the limit too: with a
    // limit of 5000 ms and 1200 ms spent on the pool, the login check and the rules have 3800 ms
    // left.
    const auto start = Watchdog::Clock::now();
    const bool limited = config.settings.timeLimitMs > 0;
    const std::chrono::milliseconds limit(config.settings.timeLimitMs);
    std::optional<SessionPool::Lease> session = m_pool.acquire(limited ? limit : UnlimitedPoolWait, ruleGroup);
    const qint64 poolWaitNs = std::chrono::nanoseconds(Watchdog::Clock::now() - start).count();
    // Without a session, 504 says that the request's own time limit ran out, and 503 that the
    // fixed wait of 30 seconds did, which applies when the limit is 0.
    WebResponse response = session
                               ? ranAlerts(config, **session, start, *login, id, ruleGroup)
                               : errorResponse(limited ? 504 : 503, u"no database connection became free in time"_s);
    if (!session && limited)
        m_metrics.timeLimitAnswer(ServiceMetrics::TimeLimitStage::Pool);
    response.poolWaitNs = poolWaitNs;
    if (config.settings.logIds)
        response.loggedId = id;
    return response;
}

WebResponse WebService::ranAlerts(const Config &config, AlertSession &session, Watchdog::Clock::time_point start,
                                  const QString &login, const QString &id, const QString &ruleGroup)
{
    const bool limited = config.settings.timeLimitMs > 0;
    const std::chrono::milliseconds limit(config.settings.timeLimitMs);
    std::atomic<bool> timedOut{false};
    // Ticket 0 means no watch, as the watchdog's tickets start at 1. The watchdog writes to the
    // local timedOut, so finish() must come before this method returns.
    const quint64 ticket = limited && m_watchdog ? m_watchdog->watch(session.sessionId(), start + limit, &timedOut) : 0;
    QElapsedTimer rulesTimer;
    rulesTimer.start();
    bool lookupFailed = false;
    const bool known = session.knowsUser(login, &lookupFailed);
    qav::IdAlerts run;
    // The login check may use up the limit by itself; then the rules are not started.
    if (known && !lookupFailed && !timedOut.load())
        run = session.run(id, ruleGroup, config.settings.fixedText, timedOut);
    const bool fired = ticket && m_watchdog->finish(ticket);
    const qint64 rulesNs = rulesTimer.nsecsElapsed();
    WebResponse response;
    // The timeout is looked at first, because a killed statement may also show up as a failed
    // lookup or as rule errors, and the answer would then give the wrong reason.
    if (fired || timedOut.load() || run.stopped) {
        // The killed or still busy session starts afresh before anyone else
        // borrows it.
        session.reset(nullptr);
        m_metrics.timeLimitAnswer(ServiceMetrics::TimeLimitStage::Rules);
        response = errorResponse(504, u"the rules did not finish within the time limit"_s);
    } else if (lookupFailed) {
        // This case goes before the unknown login: when the table was not read, known says nothing
        // about the user, and a 403 would be misleading.
        response = errorResponse(503, u"the users table could not be read"_s);
    } else if (!known) {
        response = errorResponse(403, u"the login is not an iMIS user"_s);
    } else {
        // Errors of rules are counted but leave the status at 200.
        m_metrics.ruleErrors(run.errors);
        response = jsonResponse(200, alertRunJson(run, id, ruleGroup));
        response.addHeader("Server-Timing", serverTiming("rules", rulesNs));
    }
    response.rulesNs = rulesNs;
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

// Checks its token itself, as the check in handle() uses the portals' store. Without metrics
// tokens the answer is 404 before the request's token is looked at.
WebResponse WebService::metricsAnswer(const Config &config, const WebRequest &request)
{
    // Metrics have tokens of their own, so that the portals' token, which the
    // proxy adds to every request it passes on, never opens them.
    if (config.tokens.metrics.size() == 0)
        return errorResponse(404, u"no metrics: the settings name no MetricsTokensFile"_s);
    if (!config.tokens.metrics.accepts(bearerToken(request.authorization).value_or(QByteArray()))) {
        WebResponse refused = errorResponse(401, u"a valid bearer token of the metrics is required"_s);
        refused.addHeader("WWW-Authenticate", "Bearer");
        return refused;
    }
    const SessionPool::Usage usage = m_pool.usage();
    WebResponse response;
    response.contentType = "text/plain; version=0.0.4; charset=utf-8";
    response.body = m_metrics.text({m_pool.size(), usage.inUse, usage.waiting});
    response.addHeader("Cache-Control", "no-store");
    return response;
}

} // namespace qavweb
