/*
 * Connects the statement log to the trace by installing a logger that turns each entry into one
 * line.
 */
#include "qav-host/StatementTrace.h"

#include "data/StatementLog.h"
#include "qav-host/Trace.h"

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

void traceStatements(Trace &trace, bool on)
{
    if (!on) {
        qav::setStatementLogger({});
        return;
    }
    // The logger keeps a reference, so the trace must live until the logger is replaced or
    // switched off.
    qav::setStatementLogger([&trace](const qav::StatementLogEntry &entry) {
        trace.write({{u"event"_s, u"Statement"_s},
                     {u"helper"_s, entry.helper},
                     {u"statement"_s, entry.statement},
                     {u"outcome"_s, entry.outcome()}});
    });
}

} // namespace qavhost
