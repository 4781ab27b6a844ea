#include "connection/SettingsFile.h"

#include <QFile>
#include <QSettings>

namespace qavconnection {

QString settingsFileProblem(const QString &path)
{
    // QSettings takes a missing file for an empty one.
    if (!QFile::exists(path))
        return QStringLiteral("no settings file %1").arg(path);
    if (QSettings(path, QSettings::IniFormat).status() != QSettings::NoError)
        return QStringLiteral("cannot read the settings file %1").arg(path);
    return {};
}

} // namespace qavconnection
