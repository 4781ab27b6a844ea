#pragma once

#include "qav-web/IconFiles.h"
#include "qav-web/PageAssets.h"
#include "qav-web/ServiceMetrics.h"
#include "qav-web/SessionPool.h"
#include "qav-web/TokenStore.h"
#include "qav-web/Watchdog.h"
#include "qav-web/WebMessages.h"
#include "qav-web/WebSettings.h"

#include <memory>
#include <mutex>

namespace qavweb {

// The tokens of a service: the portals' for /api, and those of whoever
// scrapes /metrics (none: no metrics).
struct ServiceTokens
{
    TokenStore portals;
    TokenStore metrics;
};

// Reads the tokens files that the settings name; on failure returns false and
// says why in *error.
bool loadServiceTokens(const WebSettings &settings, ServiceTokens *tokens, QString *error);

// The service without HTTP: routes a request, checks its token and login,
// runs the rules on a pooled session under the time limit, and makes the
// answer with its headers. Called from many threads at once.
class WebService
{
public:
    WebService(const WebSettings &settings, ServiceTokens tokens, SessionPool &pool, Watchdog *watchdog);

    WebResponse handle(const WebRequest &request);
    // Whether handle() answers the request without the database (the page,
    // an icon, the metrics, a refusal of its route), so without ever waiting.
    bool answersAtOnce(const WebRequest &request) const;

    // What a reload says: whether it took the file, and its report lines.
    struct Reload
    {
        bool done = false;
        QStringList report;
    };
    // Reads the settings file and the tokens files again. When all of them
    // read well, takes the settings that may change while running (see
    // restartOnlyChanges) and the tokens, and reports the values that wait
    // for a restart; otherwise keeps everything as it was and says why. A
    // request that has begun ends with what it began with.
    Reload reload(const QString &settingsPath);

    ServiceMetrics &metrics() { return m_metrics; }

private:
    // What a request runs with, replaced whole by a reload.
    struct Config
    {
        Config(const WebSettings &settings, ServiceTokens tokens);

        WebSettings settings;
        ServiceTokens tokens;
        PageAssets page;
    };

    std::shared_ptr<const Config> config() const;
    WebResponse alerts(const Config &config, const WebRequest &request, const QString &id, const QString &group);
    WebResponse ranAlerts(const Config &config, AlertSession &session, Watchdog::Clock::time_point start,
                          const QString &login, const QString &id, const QString &ruleGroup);
    WebResponse icon(int number) const;
    WebResponse health();
    WebResponse metricsAnswer(const Config &config, const WebRequest &request);

    const WebSettings m_started; // as the service started: what a reload compares
    mutable std::mutex m_configMutex;
    std::shared_ptr<const Config> m_config;
    SessionPool &m_pool;
    Watchdog *m_watchdog;
    IconFiles m_icons;
    ServiceMetrics m_metrics;
};

} // namespace qavweb
