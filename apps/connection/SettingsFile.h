#pragma once

#include <QString>

namespace qavconnection {

// Why the INI settings file at `path` cannot serve ("no settings file ...",
// "cannot read the settings file ..."); empty when it can be read.
QString settingsFileProblem(const QString &path);

} // namespace qavconnection
