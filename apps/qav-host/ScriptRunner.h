#pragma once

#include "Host.h"
#include "ScriptPlatform.h"
#include "ScriptTaskCentre.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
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

private:
    struct Command
    {
        int minArgs;
        int maxArgs; // -1: any
        bool restOfLine;
        std::function<void(const QStringList &)> run;
    };

    void defineCommands();
    void defineTaskCentreCommands(); // ScriptTaskCentre.cpp
    void execute(const QString &line);
    ControlSite &site(const QString &name);
    QWidget &child(const QString &name, const QString &path);
    // The viewport of a grid and the centre of one of its cells ("ROW,COL").
    QWidget *gridCell(QWidget *grid, const QString &cell, QPoint *centre);
    QString databasePath(const QString &name);

    Host &m_host;
    ScriptPlatform &m_platform;
    QString m_workDirectory;
    bool m_ownsWorkDirectory;
    QMap<QString, Command> m_commands;
    QMap<QString, QString> m_databases; // name -> file path
    QString m_scriptName;
    int m_lineNumber = 0;
    std::unique_ptr<ScriptTaskCentre> m_taskCentre;
};

} // namespace qavhost
