// qav-web: serves the alerts of the web rule groups over HTTP, run by the same
// engine as the desktop panel, and the page that shows them in a portal.
//
// Exit status: 0 after a stop signal; 1 when the settings, the tokens or the
// database fail at start; 2 for a usage error.

#include "connection/ProgramHelp.h"
#include "generated/qav_version.h"
#include "qav-web/HttpServer.h"
#include "qav-web/SessionPool.h"
#include "qav-web/TokenStore.h"
#include "qav-web/Watchdog.h"
#include "qav-web/WebService.h"
#include "qav-web/WebSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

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

// The service's guide, where the install layout puts it beside this program
// (/usr/share/doc/qav/web.md for /usr/bin/qav-web); the build carries a copy
// at the same place in its own tree.
QString guidePath()
{
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(QAV_INSTALLED_GUIDE)));
}

// The settings file named on the command line; nothing, with the exit code in
// `exitCode`, when the program ends here (help, version, a usage error).
std::optional<QString> settingsPath(const QCoreApplication &app, int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Serves the alerts of the web rule groups over HTTP and the page that shows them. The SQL password "
            "comes from QAV_SQL_PASSWORD or the desktop host's keyring entry, never from the command line. "
            "See %1.")
            .arg(guidePath()));
    const QCommandLineOption help = qavconnection::addHelpOption(parser);
    const QCommandLineOption version = qavconnection::addVersionOption(parser);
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
        const QString text = parser.isSet(help) ? qavconnection::helpText(parser, QStringLiteral("qav-web"))
                                                : QStringLiteral("qav-web %1\n").arg(app.applicationVersion());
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

qavweb::HttpOptions httpOptions(const qavweb::WebSettings &settings)
{
    qavweb::HttpOptions options;
    options.loginHeader = settings.loginHeader.toUtf8();
    options.workers = settings.httpThreads;
    options.maxConnections = settings.maxConnections;
    options.idleTimeout = std::chrono::milliseconds(settings.idleTimeoutMs);
    options.requestTimeout = std::chrono::milliseconds(settings.requestTimeoutMs);
    options.drainTime = std::chrono::milliseconds(settings.drainMs);
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    // The stop signals are caught before anything else runs: one that comes
    // while the database opens is kept, and stops the service as it starts.
    boost::asio::io_context io;
    boost::asio::signal_set stopSignals(io, SIGINT, SIGTERM);
    // QAV_SQL_PASSWORD is read and removed before anything else runs.
    const qavconnection::SqlPassword password(qavweb::SqlPasswordSources);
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

    // The password goes only where connections are opened.
    qav::ConnectionTarget target = settings.target;
    target.password = password.find(target.server).value_or(QString());
    qavweb::SessionPool pool;
    QStringList messages;
    const bool opened = pool.open(target, settings.poolSize, &messages);
    for (const QString &message : std::as_const(messages))
        printTo(stderr, QStringLiteral("qav-web: ") + message);
    if (!opened)
        return fail(QStringLiteral("the database could not be opened or failed the start-up checks"));

    qavweb::Watchdog watchdog(target);
    qavweb::WebService service(settings, tokens, pool, &watchdog);
    qavweb::HttpServer server(
        io, [&service](const qavweb::WebRequest &request) { return service.handle(request); }, httpOptions(settings));
    server.setAnswersAtOnce([&service](const qavweb::WebRequest &request) { return service.answersAtOnce(request); });
    const int port = server.bind(settings.listenAddress, settings.port);
    if (port < 0)
        return fail(QStringLiteral("cannot listen on %1 port %2").arg(settings.listenAddress).arg(settings.port));
    printTo(stdout, QStringLiteral("qav-web: listening on %1 port %2").arg(settings.listenAddress).arg(port));

    stopSignals.async_wait([&server](const boost::system::error_code &signalError, int) {
        if (!signalError)
            server.stop();
    });
    if (!server.run()) {
        // A handler still runs past the drain time (rules without a time
        // limit): the process ends without waiting for it.
        printTo(stderr, QStringLiteral("qav-web: stopped with requests still running after the drain time"));
        std::_Exit(Stopped);
    }
    return Stopped;
}
