#pragma once

namespace qavhost {

class Trace;

// The statement log in the host's trace: with it on, every statement that the
// controls run is a "Statement" line (helper, statement, outcome), in order.
void traceStatements(Trace &trace, bool on);

} // namespace qavhost
