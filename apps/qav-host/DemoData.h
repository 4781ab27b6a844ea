#pragma once

#include <QString>

namespace qavhost {

// Adds the demo records, alert rules and settings to an embedded database.
void loadDemoData(const QString &databasePath);

} // namespace qavhost
