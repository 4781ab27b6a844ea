#pragma once

#include "IconFiles.h"
#include "PageAssets.h"
#include "SessionPool.h"
#include "TokenStore.h"
#include "Watchdog.h"
#include "WebSettings.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace qavweb {

// A request as the service needs it: method, target as sent, and the two
// headers it reads.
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

    void addHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
};

// The service without HTTP: routes a request, checks its token and login,
// runs the rules on a pooled session under the time limit, and makes the
// answer with its headers. Called from many threads at once.
class WebService
{
public:
    WebService(WebSettings settings, TokenStore tokens, SessionPool &pool, Watchdog *watchdog);

    WebResponse handle(const WebRequest &request);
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

// One entry of a Server-Timing header, in milliseconds: the login check and
// the rules of an alerts request ("rules"), the whole of the service's work
// ("service"). A portal's operator sees them in the browser's tools.
QByteArray serverTiming(const char *name, qint64 nanoseconds);

// A JSON error answer: {"error": reason}.
WebResponse errorResponse(int status, const QString &reason);

} // namespace qavweb
