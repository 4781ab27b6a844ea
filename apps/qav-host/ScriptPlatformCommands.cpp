// Script commands that queue what the window system and the outside world
// answer: message boxes, menus, program starts, the TaskCentre client.

#include "qav-host/ScriptCommands.h"
#include "qav-host/ScriptRunner.h"

namespace qavhost {

namespace {

// answer Yes|No|Ok: for the next message box.
void answer(ScriptRunner &runner, const QStringList &a)
{
    const QString answer = a[0].toLower();
    if (answer == u"yes")
        runner.platform().queueAnswer(qav::MessageAnswer::Yes);
    else if (answer == u"no")
        runner.platform().queueAnswer(qav::MessageAnswer::No);
    else if (answer == u"ok")
        runner.platform().queueAnswer(qav::MessageAnswer::Ok);
    else
        runner.fail(QStringLiteral("an answer is Yes, No or Ok, not '%1'").arg(a[0]));
}

// choose INDEX|CAPTION|none: for the next menu.
void choose(ScriptRunner &runner, const QStringList &a)
{
    runner.platform().queueMenuChoice(a[0]);
}

// program TASK-ID|ERROR: for the next program start.
void program(ScriptRunner &runner, const QStringList &a)
{
    runner.platform().queueProgramResult(a[0]);
}

// taskcentre SUBCOMMAND...: see ScriptTaskCentre::command.
void taskCentre(ScriptRunner &runner, const QStringList &words)
{
    const QString problem = runner.taskCentre().command(words);
    if (!problem.isEmpty())
        runner.fail(problem);
}

constexpr ScriptCommand Commands[] = {
    {"answer", 1, 1, ScriptCommand::Words, answer},
    {"choose", 1, 1, ScriptCommand::Words, choose},
    {"program", 1, 1, ScriptCommand::Words, program},
    {"taskcentre", 1, -1, ScriptCommand::Words, taskCentre},
};

} // namespace

ScriptCommandTable platformCommands()
{
    return Commands;
}

} // namespace qavhost
