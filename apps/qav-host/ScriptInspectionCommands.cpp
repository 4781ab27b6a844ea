// Script commands that look at the controls: a dump of a control's state
// into the trace, a picture of it into a file.

#include "qav-host/ScriptCommands.h"
#include "qav-host/ScriptRunner.h"

#include "qav-host/Dump.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

namespace {

// dump NAME [PATH]
void dump(ScriptRunner &runner, const QStringList &a)
{
    QJsonObject event{{u"event"_s, u"Dump"_s}, {u"control"_s, a[0]}};
    const QJsonObject state = dumpWidget(&runner.child(a[0], a.value(1)));
    for (auto it = state.begin(); it != state.end(); ++it)
        event.insert(it.key(), it.value());
    if (a.size() > 1)
        event.insert(u"path"_s, a[1]);
    runner.host().trace().write(event);
}

// screenshot NAME FILE: a relative FILE is under the current folder.
void screenshot(ScriptRunner &runner, const QStringList &a)
{
    QWidget *control = runner.site(a[0]).control();
    const QString file = QFileInfo(a[1]).isAbsolute() ? a[1] : QDir::current().filePath(a[1]);
    if (!control->grab().save(file, "PNG"))
        runner.fail(QStringLiteral("cannot save the screenshot '%1'").arg(file));
    runner.host().trace().write({{u"event"_s, u"Screenshot"_s}, {u"control"_s, a[0]}, {u"file"_s, a[1]}});
}

constexpr ScriptCommand Commands[] = {
    {"dump", 1, 2, ScriptCommand::Words, dump},
    {"screenshot", 2, 2, ScriptCommand::Words, screenshot},
};

} // namespace

ScriptCommandTable inspectionCommands()
{
    return Commands;
}

} // namespace qavhost
