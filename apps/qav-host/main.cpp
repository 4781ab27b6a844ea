// qav-host: a stand-in for the iMIS client that hosts the QAV controls, in a
// desktop window or headless from a script that prints a trace. The program
// is the host library (qav-host-lib) started in the mode the command line
// asks for.

#include "qav-host/HostModes.h"
#include "qav-host/HostOptions.h"
#include "qav-host/HostStart.h"

#include <QApplication>
#include <QPluginLoader>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    using qavhost::HostOptions;

    // Everything that needs no window system is done before one is started.
    const qavhost::ParsedCommandLine parsed = qavhost::parseCommandLine(qavhost::argumentList(argc, argv));
    if (!parsed.options) {
        std::fputs(parsed.output.toLocal8Bit().constData(), stdout);
        std::fputs(parsed.error.toLocal8Bit().constData(), stderr);
        return parsed.exitCode;
    }
    const HostOptions &options = *parsed.options;
    if (options.mode == HostOptions::Mode::InitDatabase) {
        QCoreApplication app(argc, argv);
        return qavhost::initDatabase(options);
    }

    QMap<QString, QString> session;
    QString error;
    if (!qavhost::readSessionValues(options, &session, &error))
        return qavhost::failWith(error);
    if (const QString problem = qavhost::prepareWindowSystem(options, session); !problem.isEmpty())
        return qavhost::failWith(problem);

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"qav-host"_s);
    qavhost::quietOffscreenNotes();
    // The desktop's menu entry (qav-host.desktop), which the window system
    // matches to the window for its icon.
    QGuiApplication::setDesktopFileName(u"qav-host"_s);
    QPluginLoader loader;
    qav::ControlFactory *factory = qavhost::loadPlugin(options, loader, &error);
    if (!factory)
        return qavhost::failWith(error, 1);
    return options.mode == HostOptions::Mode::Script ? qavhost::runScript(options, *factory, session)
                                                     : qavhost::runDesktop(options, *factory, session);
}
