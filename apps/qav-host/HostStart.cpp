/*
 * Holds the start-up steps between reading the options and running a mode: argument conversion,
 * the choice of window system, and loading the plug-in that supplies the control factory.
 * prepareWindowSystem has to run before the Qt GUI application is created, because Qt reads
 * QT_QPA_PLATFORM at that point, and quietOffscreenNotes after it, when the platform name is
 * known.
 */
#include "qav-host/HostStart.h"

#include "platform/ControlFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPluginLoader>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

namespace {

// A variable that is set but empty counts as missing. QT_QPA_PLATFORM counts as a display because
// it names the platform to use outright.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString pluginPath(const HostOptions &options)
{
    // A path the user gave is returned without a check, so a wrong one shows up in loadPlugin's
    // message and is not silently replaced by another plug-in.
    if (!options.pluginPath.isEmpty())
        return options.pluginPath;
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString built = programs.filePath(QStringLiteral("../lib/libQAV.so"));
    if (QFile::exists(built))
        return built;
    return programs.filePath(QStringLiteral(QAV_INSTALLED_PLUGIN));
}

} // namespace

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

int failWith(const QString &message, int code)
{
    std::fputs((u"qav-host: "_s + message + u'\n').toLocal8Bit().constData(), stderr);
    return code;
}

QString prepareWindowSystem(const HostOptions &options, const QMap<QString, QString> &session)
{
    if (options.mode == HostOptions::Mode::Desktop) {
        const QString problem = checkDesktopSession(session);
        if (!problem.isEmpty())
            return problem;
        // A picture of the window needs no display.
        if (!hasDisplay() && options.screenshotPath.isEmpty())
            return QStringLiteral("no display to show the window on; run a script headless with --script");
        // Only a screenshot run gets here without a display.
        if (!hasDisplay())
            qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return {};
}

void quietOffscreenNotes()
{
    if (QGuiApplication::platformName() != u"offscreen"_s)
        return;
    // The handler captures nothing, so the previous handler is kept in a static. Install it once:
    // a second call would store this handler as its own predecessor, and it would call itself
    // without end.
    static QtMessageHandler printed = nullptr;
    printed = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (type == QtWarningMsg && message.startsWith(u"This plugin does not support "_s))
            return;
        printed(type, context, message);
    });
}

qav::ControlFactory *loadPlugin(const HostOptions &options, QPluginLoader &loader, QString *error)
{
    const QString path = pluginPath(options);
    loader.setFileName(path);
    // instance() is null when loading fails, and the cast is null when the plug-in has another
    // interface, so one test covers both.
    auto *factory = qobject_cast<qav::ControlFactory *>(loader.instance());
    if (!factory)
        *error = QStringLiteral("cannot load the QAV plug-in %1: %2").arg(path, loader.errorString());
    return factory;
}

} // namespace qavhost
