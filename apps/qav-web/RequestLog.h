#pragma once

#include "qav-web/WebMessages.h"

#include <QByteArray>

#include <chrono>

namespace qavweb {

// The request log's line of one answered request, for the journal (stderr):
//   qav-web: request time=2025-05-01T12:00:00.123Z method=GET route=/api/alerts/{id} status=200
//   duration_ms=1.234 pool_wait_ms=0.010 rules_ms=1.100 [id="1001"]
// route is "-" when no route was reached; pool_wait_ms and rules_ms only
// when the request needed them; the ID only when the settings ask for it
// (LogIds), quoted with '"' and '\' escaped. Nothing else of the request
// (no token, login, target or header) and nothing of the database.
QByteArray requestLogLine(const AnsweredRequest &request, std::chrono::system_clock::time_point time);

} // namespace qavweb
