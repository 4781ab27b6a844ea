// qav-host: a stand-in for the iMIS client that hosts the QAV controls, in a
// desktop window or headless from a script that prints a trace.

#include "Dump.h"
#include "EmbeddedDatabase.h"
#include "Error.h"
#include "Host.h"
#include "ScriptPlatform.h"
#include "ScriptRunner.h"
#include "Trace.h"
#include "DesktopWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

const QString SessionPrefix = QStringLiteral("lvSession.");
const QString PasswordEnvironment = QStringLiteral("QAV_SQL_PASSWORD");

int failWith(const QString &message, int code = 2)
{
    std::fputs(("qav-host: " + message + "\n").toLocal8Bit().constData(), stderr);
    return code;
}

QString sessionKey(const QString &name)
{
    return name.startsWith(SessionPrefix) ? name : SessionPrefix + name;
}

bool wantsHeadless(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0 || std::strcmp(argv[i], "--init-db") == 0
            || std::strncmp(argv[i], "--script=", 9) == 0 || std::strncmp(argv[i], "--init-db=", 10) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (wantsHeadless(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qav-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in host for the QAV controls. Without --script it shows the alert panel in a window.\n"
        "The SQL password comes from the environment variable QAV_SQL_PASSWORD or the settings file, "
        "never from the command line."));
    parser.addHelpOption();
    const QCommandLineOption scriptOption(QStringLiteral("script"),
                                          QStringLiteral("Run the script FILE (- for standard input) headless and "
                                                         "print the trace."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption initOption(QStringLiteral("init-db"),
                                        QStringLiteral("Make a new embedded database FILE that is ready for QAV."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption demoOption(QStringLiteral("demo-data"),
                                        QStringLiteral("With --init-db: add the demo records and alert rules."));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Read session values from the INI file FILE "
                                                           "([Session] SQLHostName=..., SQLUserPassword=...)."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption valueOption(QStringLiteral("value"),
                                         QStringLiteral("Set a session value (SQLHostName=sqlite:/path/db, "
                                                        "CurrentId=101, ...); repeatable. Not the password."),
                                         QStringLiteral("NAME=VALUE"));
    const QCommandLineOption pluginOption(QStringLiteral("plugin"),
                                          QStringLiteral("The QAV library to load (default: ../lib/libQAV.so "
                                                         "beside this program)."),
                                          QStringLiteral("PATH"));
    const QCommandLineOption workOption(QStringLiteral("workdir"),
                                        QStringLiteral("With --script: keep the script's databases in DIR instead "
                                                       "of a temporary directory."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption traceOption(QStringLiteral("trace"),
                                         QStringLiteral("In the desktop window: print the trace too."));
    parser.addOptions({scriptOption, initOption, demoOption, settingsOption, valueOption, pluginOption, workOption,
                       traceOption});
    parser.process(app);

    if (parser.isSet(initOption)) {
        try {
            qav::embedded::createDatabase(parser.value(initOption));
            if (parser.isSet(demoOption))
                qavhost::loadDemoData(parser.value(initOption));
        } catch (const qav::Error &e) {
            return failWith(QStringLiteral("cannot make the database: %1").arg(e.description()));
        }
        return 0;
    }

    // Session values: the settings file, then the command line, then the
    // password from the environment.
    QMap<QString, QString> session;
    if (parser.isSet(settingsOption)) {
        if (!QFile::exists(parser.value(settingsOption)))
            return failWith(QStringLiteral("no settings file %1").arg(parser.value(settingsOption)));
        QSettings settings(parser.value(settingsOption), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Session"));
        for (const QString &key : settings.childKeys())
            session.insert(sessionKey(key), settings.value(key).toString());
    }
    for (const QString &assignment : parser.values(valueOption)) {
        const qsizetype equals = assignment.indexOf(u'=');
        if (equals <= 0)
            return failWith(QStringLiteral("--value takes NAME=VALUE, not '%1'").arg(assignment));
        const QString key = sessionKey(assignment.left(equals));
        if (key == QLatin1String(qavhost::Host::PasswordKey))
            return failWith(QStringLiteral("the password is not taken from the command line (other users can see "
                                           "it there); set %1 or put it in the settings file")
                                .arg(PasswordEnvironment));
        session.insert(key, assignment.mid(equals + 1));
    }
    if (qEnvironmentVariableIsSet(PasswordEnvironment.toLatin1().constData()))
        session.insert(QString::fromLatin1(qavhost::Host::PasswordKey),
                       qEnvironmentVariable(PasswordEnvironment.toLatin1().constData()));

    const QString pluginPath = parser.isSet(pluginOption)
                                   ? parser.value(pluginOption)
                                   : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib/libQAV.so"));
    QPluginLoader loader(pluginPath);
    auto *factory = qobject_cast<qav::ControlFactory *>(loader.instance());
    if (!factory)
        return failWith(QStringLiteral("cannot load the QAV plug-in %1: %2").arg(pluginPath, loader.errorString()));

    qavhost::Trace trace;
    if (!parser.isSet(scriptOption)) {
        trace.setEnabled(parser.isSet(traceOption));
        qavhost::Host host(*factory, trace);
        for (auto it = session.cbegin(); it != session.cend(); ++it)
            host.setSessionValue(it.key(), it.value());
        qavhost::DesktopWindow window(host);
        window.show();
        return app.exec();
    }

    // Script mode.
    QStringList lines;
    const QString scriptPath = parser.value(scriptOption);
    {
        QFile file;
        bool opened = false;
        if (scriptPath == u"-")
            opened = file.open(stdin, QIODevice::ReadOnly | QIODevice::Text);
        else {
            file.setFileName(scriptPath);
            opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
        }
        if (!opened)
            return failWith(QStringLiteral("cannot read the script %1").arg(scriptPath));
        lines = QString::fromUtf8(file.readAll()).split(u'\n');
    }

    QTemporaryDir temporary;
    QString workDirectory = parser.value(workOption);
    if (workDirectory.isEmpty()) {
        if (!temporary.isValid())
            return failWith(QStringLiteral("cannot make a temporary directory"));
        workDirectory = temporary.path();
    } else if (!QDir().mkpath(workDirectory)) {
        return failWith(QStringLiteral("cannot make the directory %1").arg(workDirectory));
    }

    int exitCode = 0;
    {
        qavhost::ScriptRunner *runner = nullptr;
        qavhost::ScriptPlatform platform(trace, [&runner](const QString &message) { runner->fail(message); });
        factory->setPlatform(&platform);
        qavhost::Host host(*factory, trace);
        for (auto it = session.cbegin(); it != session.cend(); ++it)
            host.setSessionValue(it.key(), it.value());
        qavhost::ScriptRunner scriptRunner(host, platform, workDirectory);
        runner = &scriptRunner;
        exitCode = scriptRunner.run(lines, scriptPath == u"-" ? QStringLiteral("<stdin>") : scriptPath);
        // The host closes what is still open before it ends.
        host.processPendingCloses();
        for (const QString &name : host.controlNames())
            host.destroyControl(name);
        factory->setPlatform(nullptr);
    }
    return exitCode;
}
