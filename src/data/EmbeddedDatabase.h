#pragma once

#include "data/SqlValue.h"
#include "generated/qavcore_export.h"

#include <QString>

namespace qav::embedded {

// The text of one of the embedded database's install scripts
// ("QAV_install.sql", "QAV_fixed_text.sql").
QAVCORE_EXPORT QString installScript(const QString &name);

// Makes a new embedded database that is ready for QAV: the system's tables and
// procedures, the host tables it reads, and the example fixed-text procedure.
// Throws Error when the file exists already or cannot be made.
QAVCORE_EXPORT void createDatabase(const QString &path);

// Opens the embedded database file at `path`, runs one statement text on it
// (a batch of several statements too) and closes the file again; returns what
// the text gave. Throws Error when the file cannot be opened or the text fails.
QAVCORE_EXPORT QList<SqlResult> runStatement(const QString &path, const QString &statement);

} // namespace qav::embedded
