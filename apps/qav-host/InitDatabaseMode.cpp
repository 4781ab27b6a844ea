/*
 * Creates the embedded database at the path in the options, then loads the demo data if asked; a
 * qav::Error from either step ends with code 1.
 */
#include "qav-host/HostModes.h"

#include "data/EmbeddedDatabase.h"
#include "platform/Error.h"
#include "qav-host/DemoData.h"
#include "qav-host/HostStart.h"

namespace qavhost {

int initDatabase(const HostOptions &options)
{
    try {
        qav::embedded::createDatabase(options.databasePath);
        if (options.demoData)
            loadDemoData(options.databasePath);
    } catch (const qav::Error &e) {
        return failWith(QStringLiteral("cannot make the database: %1").arg(e.description()), 1);
    }
    return 0;
}

} // namespace qavhost
