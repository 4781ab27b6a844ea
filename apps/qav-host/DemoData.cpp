/*
 * Runs the SQL script held in the program's Qt resources against an embedded database; when the
 * resource cannot be opened, it throws before touching the database.
 */
#include "qav-host/DemoData.h"

#include "data/EmbeddedDatabase.h"
#include "platform/Error.h"

#include <QFile>

namespace qavhost {

void loadDemoData(const QString &databasePath)
{
    QFile file(QStringLiteral(":/qav-host/demo_data.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw qav::Error(53, QStringLiteral("the demo data is missing from qav-host"), QStringLiteral("qav-host"));
    qav::embedded::runStatement(databasePath, QString::fromUtf8(file.readAll()));
}

} // namespace qavhost
