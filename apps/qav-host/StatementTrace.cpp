#include "StatementTrace.h"

#include "StatementLog.h"
#include "Trace.h"

namespace qavhost {

void traceStatements(Trace &trace, bool on)
{
    if (!on) {
        qav::setStatementLogger({});
        return;
    }
    qav::setStatementLogger([&trace](const qav::StatementLogEntry &entry) {
        trace.write({{"event", "Statement"},
                     {"helper", entry.helper},
                     {"statement", entry.statement},
                     {"outcome", entry.outcome()}});
    });
}

} // namespace qavhost
