#pragma once

#include "qav-host/Host.h"
#include "qav-host/ScriptCommands.h"
#include "qav-host/ScriptPlatform.h"
#include "qav-host/ScriptTaskCentre.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace qavhost {

// Runs the host's line-based script language (docs/script.md): session
// values, controls created, initialised and destroyed under names of the
// script's choosing, notices, method calls, answers for message boxes and
// menus, mouse and keys on named child controls, fixture databases, dumps and
// screenshots. Any error in the script stops it with a message naming the line.
class ScriptRunner
{
public:
    // The work directory is removed on a failure only when the host made it.
    ScriptRunner(Host &host, ScriptPlatform &platform, const QString &workDirectory, bool ownsWorkDirectory);

    // Runs a whole script; returns the process exit code (0 when it ran to its
    // end, 2 when it stopped on an error, reported on stderr).
    int run(const QStringList &lines, const QString &scriptName);

    // Stops the script from inside a control's call (a message box with no
    // answer queued, ...). Does not return.
    [[noreturn]] void fail(const QString &message);

    // Expands ${NAME} references (databases, TMP).
    QString expand(const QString &text);

    // What the commands work on (ScriptCommands.h).
    Host &host() { return m_host; }
    ScriptPlatform &platform() { return m_platform; }
    ScriptTaskCentre &taskCentre() { return *m_taskCentre; }
    const QString &workDirectory() const { return m_workDirectory; }
    // A control by its script name; an unknown one stops the script.
    ControlSite &site(const QString &name);
    // A child control of a named control by its path (see Dump.h).
    QWidget &child(const QString &name, const QString &path);
    // The viewport of a grid and the centre of one of its cells ("ROW,COL").
    QWidget *gridCell(QWidget *grid, const QString &cell, QPoint *centre);
    // A fixture database's file by its script name (an unknown one stops the
    // script), and a new one.
    QString databasePath(const QString &name);
    void addDatabase(const QString &name, const QString &path) { m_databases.insert(name, path); }

private:
    void defineCommands(ScriptCommandTable table);
    void execute(const QString &line);

    Host &m_host;
    ScriptPlatform &m_platform;
    QString m_workDirectory;
    bool m_ownsWorkDirectory;
    QMap<QString, ScriptCommand> m_commands;
    QMap<QString, QString> m_databases; // name -> file path
    QString m_scriptName;
    int m_lineNumber = 0;
    std::unique_ptr<ScriptTaskCentre> m_taskCentre;
};

} // namespace qavhost
