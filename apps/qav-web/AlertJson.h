#pragma once

#include "engine/AlertRun.h"

#include <QByteArray>

namespace qavweb {

// The answer of /api/alerts: the alerts in display order with what a browser
// may show of them, the notice of the limit, the errors of the rules. An
// action's text (SQL, a command line) never leaves the service: an alert says
// only that it has one, and of which kind. Compact JSON in UTF-8.
QByteArray alertRunJson(const qav::IdAlerts &run, const QString &id, const QString &group);

} // namespace qavweb
