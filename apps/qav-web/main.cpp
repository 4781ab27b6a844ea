// qav-web: serves the alerts of the web rule groups over HTTP, run by the same
// engine as the desktop panel, and the page that shows them in a portal.
//
// Exit status: 0 after a stop signal; 1 when the settings, the tokens or the
// database fail at start; 2 for a usage error.

#include "HttpServer.h"
#include "SessionPool.h"
#include "TokenStore.h"
#include "Watchdog.h"
#include "WebService.h"
#include "WebSettings.h"
#include "qav_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <optional>
#include <pthread.h>
#include <thread>

namespace {

enum ExitCode { Stopped = 0, StartFailed = 1, UsageError = 2 };

void printTo(FILE *stream, const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int fail(const QString &message)
{
    printTo(stderr, QStringLiteral("qav-web: ") + message);
    return StartFailed;
}

// The settings file named on the command line; nothing, with the exit code in
// `exitCode`, when the program ends here (help, version, a usage error).
std::optional<QString> settingsPath(const QCoreApplication &app, int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the alerts of the web rule groups over HTTP and the page that shows them. The SQL password "
        "comes from QAV_SQL_PASSWORD or the desktop host's keyring entry, never from the command line. "
        "See docs/web.md."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("The settings file ([Session] connection values, [Web] the "
                                                     "service's)."),
                                      QStringLiteral("FILE"));
    parser.addOption(settings);
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "qav-web: %s (see --help)\n", qUtf8Printable(parser.errorText()));
        *exitCode = UsageError;
        return std::nullopt;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        const QString text
            = parser.isSet(help) ? parser.helpText() : QStringLiteral("qav-web %1\n").arg(app.applicationVersion());
        std::fputs(qUtf8Printable(text), stdout);
        *exitCode = Stopped;
        return std::nullopt;
    }
    if (!parser.isSet(settings)) {
        std::fputs("qav-web: --settings FILE is required (see --help)\n", stderr);
        *exitCode = UsageError;
        return std::nullopt;
    }
    return parser.value(settings);
}

// Stop signals are taken by one thread, which stops the server; every other
// thread has them blocked.
sigset_t blockStopSignals()
{
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    return stopSet;
}

} // namespace

int main(int argc, char **argv)
{
    const sigset_t stopSignals = blockStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qav-web"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(QAV_VERSION_MAJOR).arg(QAV_VERSION_MINOR).arg(QAV_VERSION_REVISION));
    int exitCode = Stopped;
    const std::optional<QString> found = settingsPath(app, &exitCode);
    if (!found)
        return exitCode;
    const QString path = *found;

    QString error;
    qavweb::WebSettings settings;
    if (!qavweb::readWebSettings(path, &settings, &error))
        return fail(error);
    qavweb::TokenStore tokens;
    if (!tokens.load(settings.tokensFile, &error))
        return fail(error);

    const qavweb::ConnectionConfig config{settings.server, settings.database, settings.sqlUser,
                                          qavweb::readSqlPassword(), settings.level};
    qavweb::SessionPool pool;
    QStringList messages;
    const bool opened = pool.open(config, settings.poolSize, &messages);
    for (const QString &message : std::as_const(messages))
        printTo(stderr, QStringLiteral("qav-web: ") + message);
    if (!opened)
        return fail(QStringLiteral("the database could not be opened or failed the start-up checks"));

    qavweb::Watchdog watchdog(config);
    qavweb::WebService service(settings, tokens, pool, &watchdog);
    qavweb::HttpServer server(service, settings.httpThreads);
    const int port = server.bind(settings.listenAddress, settings.port);
    if (port < 0)
        return fail(QStringLiteral("cannot listen on %1 port %2").arg(settings.listenAddress).arg(settings.port));
    printTo(stdout, QStringLiteral("qav-web: listening on %1 port %2").arg(settings.listenAddress).arg(port));

    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    const bool served = server.run();
    // A server that ended by itself leaves the stopper waiting: wake it.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return served ? Stopped : fail(QStringLiteral("the server stopped unexpectedly"));
}
