#pragma once

#include "qavcore_export.h"

#include <QString>

namespace qav::embedded {

// The text of one of the embedded database's install scripts
// ("QAV_install.sql", "QAV_fixed_text.sql").
QAVCORE_EXPORT QString installScript(const QString &name);

// Makes a new embedded database that is ready for QAV: the system's tables and
// procedures, the host tables it reads, and the example fixed-text procedure.
// Throws Error when the file exists already or cannot be made.
QAVCORE_EXPORT void createDatabase(const QString &path);

} // namespace qav::embedded
