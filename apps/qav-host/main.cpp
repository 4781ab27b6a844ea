// qav-host: a stand-in for the iMIS client that hosts the QAV controls, in a
// desktop window or headless from a script that prints a trace.

#include "DemoData.h"
#include "EmbeddedDatabase.h"
#include "Error.h"
#include "Host.h"
#include "HostOptions.h"
#include "MainWindow.h"
#include "QtPlatform.h"
#include "RememberedConnection.h"
#include "ScriptPlatform.h"
#include "ScriptRunner.h"
#include "StatementTrace.h"
#include "Trace.h"
#include "UnattendedPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

using qavhost::HostOptions;

int failWith(const QString &message, int code = 2)
{
    std::fputs(("qav-host: " + message + "\n").toLocal8Bit().constData(), stderr);
    return code;
}

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int initDatabase(const HostOptions &options)
{
    try {
        qav::embedded::createDatabase(options.databasePath);
        if (options.demoData)
            qavhost::loadDemoData(options.databasePath);
    } catch (const qav::Error &e) {
        return failWith(QStringLiteral("cannot make the database: %1").arg(e.description()), 1);
    }
    return 0;
}

// The plug-in named on the command line; otherwise the one of the build tree
// beside this program, or the installed one.
QString pluginPath(const HostOptions &options)
{
    if (!options.pluginPath.isEmpty())
        return options.pluginPath;
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString built = programs.filePath(QStringLiteral("../lib/libQAV.so"));
    if (QFile::exists(built))
        return built;
    return programs.filePath(QStringLiteral(QAV_INSTALLED_PLUGIN));
}

qav::ControlFactory *loadPlugin(const HostOptions &options, QPluginLoader &loader, QString *error)
{
    const QString path = pluginPath(options);
    loader.setFileName(path);
    auto *factory = qobject_cast<qav::ControlFactory *>(loader.instance());
    if (!factory)
        *error = QStringLiteral("cannot load the QAV plug-in %1: %2").arg(path, loader.errorString());
    return factory;
}

bool readScript(const QString &path, QStringList *lines)
{
    QFile file;
    bool opened = false;
    if (path == u"-") {
        opened = file.open(stdin, QIODevice::ReadOnly | QIODevice::Text);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
    }
    if (opened)
        *lines = QString::fromUtf8(file.readAll()).split(u'\n');
    return opened;
}

int runScript(const HostOptions &options, qav::ControlFactory &factory, const QMap<QString, QString> &session)
{
    QStringList lines;
    if (!readScript(options.scriptPath, &lines))
        return failWith(QStringLiteral("cannot read the script %1").arg(options.scriptPath));

    // A folder the user named is used as it is and never removed; only the
    // host's own temporary folder goes when the script ends.
    QTemporaryDir temporary;
    QString workDirectory = options.workDirectory;
    const bool ownFolder = workDirectory.isEmpty();
    if (ownFolder) {
        if (!temporary.isValid())
            return failWith(QStringLiteral("cannot make a temporary directory"));
        workDirectory = temporary.path();
    } else if (!QDir().mkpath(workDirectory)) {
        return failWith(QStringLiteral("cannot make the directory %1").arg(workDirectory));
    }

    qavhost::Trace trace;
    qavhost::traceStatements(trace, options.traceSql);
    qavhost::ScriptRunner *runner = nullptr;
    qavhost::ScriptPlatform platform(trace, [&runner](const QString &message) { runner->fail(message); });
    factory.setPlatform(&platform);
    qavhost::Host host(factory, trace);
    for (auto it = session.cbegin(); it != session.cend(); ++it)
        host.setSessionValue(it.key(), it.value());
    qavhost::ScriptRunner scriptRunner(host, platform, workDirectory, ownFolder);
    runner = &scriptRunner;
    const int exitCode =
        scriptRunner.run(lines, options.scriptPath == u"-" ? QStringLiteral("<stdin>") : options.scriptPath);
    // The host closes what is still open before it ends.
    host.processPendingCloses();
    for (const QString &name : host.controlNames())
        host.destroyControl(name);
    factory.setPlatform(nullptr);
    qavhost::traceStatements(trace, false);
    return exitCode;
}

// A run that nobody watches gives up when it has not ended by then (a dialog
// outside the controls waiting for a person, a keyring asking to be
// unlocked): every event loop ends and the run fails.
class TimeLimit
{
public:
    explicit TimeLimit(std::chrono::seconds limit) : m_limit(limit)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_passed = true;
            QApplication::exit(1);
        });
        m_timer.start(limit);
    }

    bool passed() const { return m_passed; }
    QString reason() const
    {
        return QStringLiteral("gave up after %1 s (something waits for a person)").arg(m_limit.count());
    }

private:
    std::chrono::seconds m_limit;
    QTimer m_timer;
    bool m_passed = false;
};

// The desktop window takes its own picture once the panel shows the current
// record, and the run ends. Nobody is there to answer a message box or a
// dialog: a box fails the run (the platform has named it on stderr), and so do
// values that cannot connect.
int takeScreenshot(qavhost::MainWindow &window, const qavhost::ConnectionValues &values,
                   const qavhost::UnattendedPlatform &platform, const TimeLimit &limit, const QString &path,
                   const std::function<int(const QString &)> &fail)
{
    QString error;
    if (!window.connectTo(values, &error))
        return fail(error);
    if (platform.refusedABox())
        return 1;
    if (limit.passed())
        return fail(limit.reason());
    QTimer::singleShot(0, &window, [&window, &path, &fail] {
        const bool saved = window.grab().save(path, "PNG");
        if (!saved)
            fail(QStringLiteral("cannot save the screenshot %1").arg(path));
        QApplication::exit(saved ? 0 : 1);
    });
    const int exitCode = QApplication::exec();
    return limit.passed() ? fail(limit.reason()) : exitCode;
}

int runDesktop(const HostOptions &options, qav::ControlFactory &factory, const QMap<QString, QString> &session)
{
    qavhost::Trace trace;
    trace.setEnabled(options.trace);
    qavhost::traceStatements(trace, options.traceSql);
    const bool unattended = !options.screenshotPath.isEmpty();
    std::optional<TimeLimit> limit;
    if (unattended)
        limit.emplace(std::chrono::seconds(60)); // the demo's picture takes a second or two
    const bool given = session.contains(QStringLiteral("lvSession.SQLHostName"));
    const qavhost::ConnectionValues values =
        given ? qavhost::ConnectionValues::fromSession(session) : qavhost::rememberedConnection();

    // What goes to stderr never shows the password.
    const auto fail = [&values](QString message) {
        if (!values.password.isEmpty())
            message.replace(values.password, QStringLiteral("********"));
        return failWith(message, 1);
    };
    qavhost::UnattendedPlatform unattendedPlatform(fail);
    qav::Platform &platform =
        unattended ? static_cast<qav::Platform &>(unattendedPlatform) : qav::QtPlatform::instance();
    factory.setPlatform(&platform);

    qavhost::Host host(factory, trace);
    for (auto it = session.cbegin(); it != session.cend(); ++it)
        host.setSessionValue(it.key(), it.value());
    int exitCode = 0;
    {
        qavhost::MainWindow window(host, factory, platform);
        window.show();
        if (unattended) {
            exitCode = takeScreenshot(window, values, unattendedPlatform, *limit, options.screenshotPath, fail);
        } else {
            window.start(values);
            exitCode = QApplication::exec();
        }
    }
    factory.setPlatform(nullptr);
    qavhost::traceStatements(trace, false);
    return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    // Everything that needs no window system is done before one is started.
    const qavhost::ParsedCommandLine parsed = qavhost::parseCommandLine(argumentList(argc, argv));
    if (!parsed.options) {
        std::fputs(parsed.output.toLocal8Bit().constData(), stdout);
        std::fputs(parsed.error.toLocal8Bit().constData(), stderr);
        return parsed.exitCode;
    }
    const HostOptions &options = *parsed.options;
    if (options.mode == HostOptions::Mode::InitDatabase) {
        QCoreApplication app(argc, argv);
        return initDatabase(options);
    }

    QMap<QString, QString> session;
    QString error;
    if (!qavhost::readSessionValues(options, &session, &error))
        return failWith(error);
    if (options.mode == HostOptions::Mode::Desktop) {
        const QString problem = qavhost::checkDesktopSession(session);
        if (!problem.isEmpty())
            return failWith(problem);
        // A picture of the window needs no display.
        if (!hasDisplay() && options.screenshotPath.isEmpty())
            return failWith(QStringLiteral("no display to show the window on; run a script headless with --script"));
        if (!hasDisplay())
            qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qav-host"));
    QPluginLoader loader;
    qav::ControlFactory *factory = loadPlugin(options, loader, &error);
    if (!factory)
        return failWith(error, 1);
    return options.mode == HostOptions::Mode::Script ? runScript(options, *factory, session)
                                                     : runDesktop(options, *factory, session);
}
