/*
 * Creates the database at the given path, then adds the demo data if asked; a qav::Error from
 * either step gives exit code 1.
 */
#include "HostModes.h"

#include "DemoData.h"
#include "EmbeddedDatabase.h"
#include "Error.h"
#include "HostStart.h"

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
