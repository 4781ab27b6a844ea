#pragma once

#include "generated/qavcore_export.h"
#include "platform/AlertOutput.h"

#include <QLatin1StringView>
#include <QString>

namespace qav {

// Who reads an alert's JSON: anyone (the web service's answers, which a
// portal and a browser see: no action's text, no log text) or the rule
// authors (qav-rules --json: every field).
enum class AlertReaders { Anyone, RuleAuthors };

// Takes an alert's fields one by one, for a program to write them with its
// own JSON writer.
class AlertFieldSink
{
public:
    virtual ~AlertFieldSink() = default;
    virtual void text(QLatin1StringView name, const QString &value) = 0;
    virtual void number(QLatin1StringView name, qint64 value) = 0;
    virtual void flag(QLatin1StringView name, bool value) = 0;
    virtual void null(QLatin1StringView name) = 0;
    // The fields up to endObject() go into an object under `name`.
    virtual void beginObject(QLatin1StringView name) = 0;
    virtual void endObject() = 0;
};

// The fields of an alert that `readers` see, under the programs' one set of
// names (the table of docs/json.md), in the order of that table.
QAVCORE_EXPORT void writeAlertFields(const AlertOutput &alert, AlertReaders readers, AlertFieldSink &sink);

// "sql", "taskcentre" or "program": the kind of an action type as the alert
// item reads it.
QAVCORE_EXPORT QString actionKindName(const QString &actionType);

} // namespace qav
