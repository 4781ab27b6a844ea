#pragma once

#include "data/SqlValue.h"
#include "generated/qavcore_export.h"
#include "platform/Error.h"

#include <QList>
#include <QString>

#include <functional>

namespace qav {

struct SqlResult;

// One statement that the system ran, for the statement log of administrators
// and tests: the helper that ran it, the text, and its outcome (the results,
// or the error).
struct QAVCORE_EXPORT StatementLogEntry
{
    QString helper;
    QString statement;
    const QList<SqlResult> *results = nullptr; // when it ran
    const Error *error = nullptr;              // when it failed

    // "2 rows", "row count 1", "no result" (one part per result, joined with
    // "; "), or "error: <description>".
    QString outcome() const;
};

using StatementLogger = std::function<void(const StatementLogEntry &entry)>;

// The process's statement log: every statement of the query helpers and of
// the parameter store goes to it, in order. Empty: no log.
QAVCORE_EXPORT void setStatementLogger(StatementLogger logger);
QAVCORE_EXPORT void logStatement(const StatementLogEntry &entry);
// Whether a log is set, for callers whose text for the log costs work.
QAVCORE_EXPORT bool statementLogActive();

} // namespace qav
