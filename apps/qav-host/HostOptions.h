#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qavhost {

// What the command line asks of qav-host, read before any window system is
// needed, so that --help, --version, usage errors and --init-db work without
// a display.
struct HostOptions
{
    enum class Mode { Desktop, Script, InitDatabase };

    Mode mode = Mode::Desktop;
    QString scriptPath;   // with Mode::Script; "-" is standard input
    QString databasePath; // with Mode::InitDatabase
    bool demoData = false;
    QString settingsPath;
    QStringList values; // NAME=VALUE
    QString pluginPath;
    QString workDirectory; // a folder the user named: never removed
    bool trace = false;
    bool traceSql = false;       // the statement log in the trace
    QString screenshotPath;      // desktop window: save a picture of it and end
    bool demoTaskCentre = false; // desktop window: the demo's stand-in TaskCentre client
};

// The outcome of reading the command line: options to run with, or an exit
// code with what to print (help and version on stdout, usage errors on stderr).
struct ParsedCommandLine
{
    std::optional<HostOptions> options;
    int exitCode = 0;
    QString output;
    QString error;
};

ParsedCommandLine parseCommandLine(const QStringList &arguments);

// The session values that the options give: the settings file, then --value,
// then the password from QAV_SQL_PASSWORD, which is removed from the process
// environment at once so that no program the host starts inherits it. Returns
// false with a message that names the setting when a value cannot be taken.
bool readSessionValues(const HostOptions &options, QMap<QString, QString> *session, QString *error);

// A session value that cannot work in the desktop window, named with the
// reason; empty when all is well.
QString checkDesktopSession(const QMap<QString, QString> &session);

} // namespace qavhost
