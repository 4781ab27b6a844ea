#pragma once

#include "qav-web/IconFiles.h"
#include "qav-web/PageAssets.h"
#include "qav-web/SessionPool.h"
#include "qav-web/TokenStore.h"
#include "qav-web/Watchdog.h"
#include "qav-web/WebMessages.h"
#include "qav-web/WebSettings.h"

namespace qavweb {

// The service without HTTP: routes a request, checks its token and login,
// runs the rules on a pooled session under the time limit, and makes the
// answer with its headers. Called from many threads at once.
class WebService
{
public:
    WebService(WebSettings settings, TokenStore tokens, SessionPool &pool, Watchdog *watchdog);

    WebResponse handle(const WebRequest &request);
    // Whether handle() answers the request without the database (the page,
    // an icon, a refusal of its route), so without ever waiting.
    bool answersAtOnce(const WebRequest &request) const;
    const QString &loginHeader() const { return m_settings.loginHeader; }

private:
    WebResponse alerts(const WebRequest &request, const QString &id, const QString &group);
    WebResponse icon(int number) const;
    WebResponse health();
    WebResponse page() const;

    WebSettings m_settings;
    TokenStore m_tokens;
    SessionPool &m_pool;
    Watchdog *m_watchdog;
    PageAssets m_page;
    IconFiles m_icons;
};

} // namespace qavweb
