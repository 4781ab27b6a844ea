#pragma once

#include <QStringList>

#include <span>

namespace qavhost {

class ScriptRunner;

// One command of the script language (docs/script.md): its name, how many
// arguments it takes and what it does. Its arguments are the line's words
// (quoted texts with their escapes, ${NAME} expanded outside quotes), or with
// RestOfLine the fixed arguments are words and the rest of the line is the
// last one, as it stands.
struct ScriptCommand
{
    enum Arguments { Words, RestOfLine };

    const char *name;
    int minArgs;
    int maxArgs; // -1: any
    Arguments arguments;
    void (*run)(ScriptRunner &runner, const QStringList &args);
};

using ScriptCommandTable = std::span<const ScriptCommand>;

// The commands by topic.
ScriptCommandTable databaseCommands();   // fixture databases and statements on them
ScriptCommandTable sessionCommands();    // session values, the trace
ScriptCommandTable controlCommands();    // controls created, called, resized and destroyed
ScriptCommandTable platformCommands();   // answers for boxes, menus, programs, TaskCentre
ScriptCommandTable inputCommands();      // mouse and keys on child controls
ScriptCommandTable inspectionCommands(); // dumps and screenshots

} // namespace qavhost
