// qav-web: serves the alerts of the web rule groups over HTTP, run by the same
// engine as the desktop panel, and the page that shows them in a portal.
//
// Exit status: 0 after a stop signal; 1 when the settings, the tokens or the
// database fail at start; 2 for a usage error.

#include "connection/ProgramHelp.h"
#include "generated/qav_version.h"
#include "qav-web/HttpServer.h"
#include "qav-web/ProcessSignals.h"
#include "qav-web/RequestLog.h"
#include "qav-web/SessionPool.h"
#include "qav-web/SystemdNotify.h"
#include "qav-web/TokenStore.h"
#include "qav-web/Watchdog.h"
#include "qav-web/WebService.h"
#include "qav-web/WebSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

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
// (/usr/share/doc/qav-web/web.md for /usr/bin/qav-web); the build carries a copy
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

// A line to stderr in one write, so that lines of several threads never mix.
void writeLine(const QByteArray &line)
{
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.constData() + written, size_t(line.size() - written));
        if (n <= 0)
            return;
        written += n;
    }
}

// Opens the pool on a thread of its own while this one watches the signals,
// so that a stop is taken at once even while a server does not answer.
// Nothing when a stop came first (the caller ends the process); a reload that
// came meanwhile sets *reloadAsked.
std::optional<bool> openPool(qavweb::SessionPool &pool, const qav::ConnectionTarget &target, int size,
                             qavweb::ProcessSignals &processSignals, QStringList *messages, bool *reloadAsked)
{
    // Shared with the opening thread, which may outlive this call.
    struct Opening
    {
        std::atomic<bool> done{false};
        bool opened = false;
        QStringList messages;
    };
    const auto opening = std::make_shared<Opening>();
    std::thread opener([opening, &pool, target, size] {
        opening->opened = pool.open(target, size, &opening->messages);
        opening->done = true;
    });
    while (!opening->done.load()) {
        const qavweb::ProcessSignals::Signal signal = processSignals.next(std::chrono::milliseconds(20));
        if (signal == qavweb::ProcessSignals::Signal::Stop) {
            // The connections being opened are left to the end of the process.
            opener.detach();
            return std::nullopt;
        }
        if (signal == qavweb::ProcessSignals::Signal::Reload)
            *reloadAsked = true;
    }
    opener.join();
    *messages = opening->messages;
    return opening->opened;
}

void reload(qavweb::WebService &service, const QString &settingsPath)
{
    qavweb::notifyServiceManager("RELOADING=1");
    const qavweb::WebService::Reload result = service.reload(settingsPath);
    for (const QString &line : result.report)
        printTo(stderr, QStringLiteral("qav-web: ") + line);
    qavweb::notifyServiceManager("READY=1");
}

// Serves until a stop signal and the drain after it; the exit code.
int serve(const qavweb::WebSettings &settings, const QString &settingsPath, const qav::ConnectionTarget &target,
          qavweb::ServiceTokens tokens, qavweb::SessionPool &pool, qavweb::ProcessSignals &processSignals,
          bool reloadAsked)
{
    boost::asio::io_context io;
    qavweb::Watchdog watchdog(target);
    qavweb::WebService service(settings, std::move(tokens), pool, &watchdog);
    qavweb::HttpServer server(
        io, [&service](const qavweb::WebRequest &request) { return service.handle(request); }, httpOptions(settings));
    server.setAnswersAtOnce([&service](const qavweb::WebRequest &request) { return service.answersAtOnce(request); });
    server.setObserver([&service](const qavweb::AnsweredRequest &answered) {
        service.metrics().answered(answered);
        writeLine(qavweb::requestLogLine(answered, std::chrono::system_clock::now()));
    });
    const int port = server.bind(settings.listenAddress, settings.port);
    if (port < 0)
        return fail(QStringLiteral("cannot listen on %1 port %2").arg(settings.listenAddress).arg(settings.port));
    printTo(stdout, QStringLiteral("qav-web: listening on %1 port %2").arg(settings.listenAddress).arg(port));
    qavweb::notifyServiceManager("READY=1");

    processSignals.watch(
        io,
        [&server] {
            qavweb::notifyServiceManager("STOPPING=1");
            server.stop();
        },
        [&service, &settingsPath] { reload(service, settingsPath); });
    if (reloadAsked)
        boost::asio::post(io, [&service, &settingsPath] { reload(service, settingsPath); });
    const bool drained = server.run();
    processSignals.unwatch();
    if (!drained) {
        // A handler still runs past the drain time (rules without a time
        // limit): the process ends without waiting for it.
        printTo(stderr, QStringLiteral("qav-web: stopped with requests still running after the drain time"));
        std::_Exit(Stopped);
    }
    return Stopped;
}

} // namespace

int main(int argc, char **argv)
{
    // SIGTERM, SIGINT and SIGHUP are blocked before anything else runs, and
    // before any thread starts: one that comes from here on waits to be read
    // (ProcessSignals), while the database opens or once the service runs.
    qavweb::ProcessSignals::block();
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
    qavweb::ProcessSignals processSignals;
    if (!processSignals.isOpen())
        return fail(QStringLiteral("cannot watch the stop signals"));

    QString error;
    qavweb::WebSettings settings;
    if (!qavweb::readWebSettings(path, &settings, &error))
        return fail(error);
    qavweb::ServiceTokens tokens;
    if (!qavweb::loadServiceTokens(settings, &tokens, &error))
        return fail(error);

    // The password goes only where connections are opened.
    qav::ConnectionTarget target = settings.target;
    target.password = password.find(target.server).value_or(QString());
    qavweb::SessionPool pool;
    QStringList messages;
    bool reloadAsked = false;
    const std::optional<bool> opened
        = openPool(pool, target, settings.poolSize, processSignals, &messages, &reloadAsked);
    if (!opened) {
        printTo(stderr, QStringLiteral("qav-web: stopped while the database opened"));
        std::_Exit(Stopped);
    }
    for (const QString &message : std::as_const(messages))
        printTo(stderr, QStringLiteral("qav-web: ") + message);
    if (!*opened)
        return fail(QStringLiteral("the database could not be opened or failed the start-up checks"));
    return serve(settings, path, target, std::move(tokens), pool, processSignals, reloadAsked);
}
