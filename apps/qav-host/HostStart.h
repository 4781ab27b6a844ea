#pragma once

#include "qav-host/HostOptions.h"

#include <QMap>
#include <QString>
#include <QStringList>

class QPluginLoader;

namespace qav {
class ControlFactory;
}

namespace qavhost {

// The program's arguments as texts in the local encoding.
QStringList argumentList(int argc, char **argv);

// Prints "qav-host: MESSAGE" on stderr and gives the exit code to end with.
int failWith(const QString &message, int code = 2);

// Chooses the window system before the application object starts: a script
// and a picture of the desktop window run without a display. Returns why the
// run cannot go on (the desktop session cannot work, no display for the
// window), or an empty text.
QString prepareWindowSystem(const HostOptions &options, const QMap<QString, QString> &session);

// On the offscreen window system, which has no window manager, drops its
// notes that it cannot do a window manager's part ("This plugin does not
// support raise()"): they say nothing to whoever reads a headless run's
// errors. Every other message is printed as before.
void quietOffscreenNotes();

// Loads the QAV plug-in: the one named on the command line, otherwise the one
// of the build tree beside this program, or the installed one. Returns null
// with the reason in *error.
qav::ControlFactory *loadPlugin(const HostOptions &options, QPluginLoader &loader, QString *error);

} // namespace qavhost
