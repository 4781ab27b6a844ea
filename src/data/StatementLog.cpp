/*
 * Holds one process-wide logger and hands it each entry passed to logStatement(); with none set,
 * entries are dropped. outcome() turns an entry into a short text for the log.
 */
#include "data/StatementLog.h"

#include "data/Connection.h"

#include <QStringList>

namespace qav {

namespace {

StatementLogger &logger()
{
    // Built empty on first use, so it is ready even for calls made during static initialization.
    static StatementLogger installed;
    return installed;
}

} // namespace

QString StatementLogEntry::outcome() const
{
    // An error wins over any results. Without one, a two-row set followed by a count of 1 reads "2
    // rows; row count 1".
    if (error)
        return QStringLiteral("error: ") + error->description();
    if (!results || results->isEmpty())
        return QStringLiteral("no result");
    QStringList parts;
    for (const SqlResult &result : *results) {
        if (result.isRowSet)
            parts.append(result.rowTotal() == 1 ? QStringLiteral("1 row")
                                                : QStringLiteral("%1 rows").arg(result.rowTotal()));
        else
            parts.append(QStringLiteral("row count %1").arg(result.rowsAffected));
    }
    return parts.join(QStringLiteral("; "));
}

void setStatementLogger(StatementLogger newLogger)
{
    logger() = std::move(newLogger);
}

bool statementLogActive()
{
    return bool(logger());
}

void logStatement(const StatementLogEntry &entry)
{
    if (logger())
        logger()(entry);
}

} // namespace qav
