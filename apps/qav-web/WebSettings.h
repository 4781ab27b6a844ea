#pragma once

#include "connection/SqlPassword.h"
#include "data/Connection.h"

#include <QString>

namespace qavweb {

// What the web service runs with. The connection values are the desktop
// host's own ([Session] SQLHostName, SQLDatabase, SQLUserId, LevelSystem), so
// one settings file serves both; the service's own values are in [Web].
struct WebSettings
{
    // The database: the target's password is not read from the file, its
    // iMIS user is each request's own, and its level is 1 without LevelSystem.
    qav::ConnectionTarget target;

    // The service.
    QString ruleGroup = QStringLiteral("web"); // served when a request names none
    int poolSize = 4;                          // database connections, each its own session
    int httpThreads = 32;                      // requests handled at once (each may wait for a session)
    int maxConnections = 512;                  // past it the longest idle connection is closed
    int idleTimeoutMs = 5000;                  // a kept-alive connection between requests
    int requestTimeoutMs = 10000;              // a request's header and body, from its first byte
    int drainMs = 10000;                       // at a stop, for the requests being handled
    int timeLimitMs = 10000;                   // per request; 0: no limit
    QString listenAddress = QStringLiteral("127.0.0.1");
    int port = 8080; // 0: any free port (printed at start)
    QString tokensFile;
    QString metricsTokensFile; // the tokens of /metrics; empty: no metrics
    QString loginHeader = QStringLiteral("X-QAV-User");
    bool fixedText = false;                            // whether the page shows pqav_calculate_fixed_text
    QString frameAncestors = QStringLiteral("'self'"); // who may frame the page (a CSP source list)
    bool logIds = false;                               // whether the request log names each request's ID
};

// Where the service takes the SQL password from: QAV_SQL_PASSWORD, else the
// desktop host's keyring entry; never the settings file, and nobody is there
// to answer a prompt. The embedded database needs none.
inline constexpr qavconnection::PasswordSources SqlPasswordSources
    = qavconnection::PasswordSource::Environment | qavconnection::PasswordSource::Keyring;

// Reads the settings file; on failure returns false and says why in *error.
bool readWebSettings(const QString &path, WebSettings *settings, QString *error);

// A running service takes RuleGroup, TimeLimitMs, FixedText, FrameAncestors,
// LogIds and both tokens files anew when told to reload; every other value
// (the connection, the pool, the address, the HTTP side's limits) only at a
// start. The keys of those that differ between `running` and `read`.
QStringList restartOnlyChanges(const WebSettings &running, const WebSettings &read);

} // namespace qavweb
