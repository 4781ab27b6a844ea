#pragma once

#include "qav-host/HostOptions.h"

#include <QMap>
#include <QString>

namespace qav {
class ControlFactory;
}

namespace qavhost {

// The host's three ways to run; each returns the process exit code.

// --init-db: makes a ready embedded database, with the demo data on request
// (InitDatabaseMode.cpp). Needs no window system.
int initDatabase(const HostOptions &options);

// --script: runs the script headless and prints its trace (ScriptMode.cpp).
int runScript(const HostOptions &options, qav::ControlFactory &factory, const QMap<QString, QString> &session);

// The desktop window, or with --screenshot its picture (DesktopMode.cpp).
int runDesktop(const HostOptions &options, qav::ControlFactory &factory, const QMap<QString, QString> &session);

} // namespace qavhost
