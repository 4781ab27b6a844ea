#pragma once

#include "engine/AlertRun.h"
#include "qav-rules/tools/CollectingPlatform.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qavrules {

// One line of a table: control characters shown, so that a value stays a line.
QString cell(QString text);

// A rule as the reports name it: "rule 14 \"Notes\"", or "rule 14" when it
// has no name.
QString ruleLabel(qint32 seqn, const QString &name);

// A time in the unit that shows it with three figures or more: "7 µs",
// "1.25 ms", "12.3 ms", "2.50 s".
QString duration(qint64 microseconds);

// A rejected row as a rule author recognises it.
QString rejectedRow(const AlertOutput &entry, const QString &reason);

// Adds the column and the value to the report of a value that could not be
// taken (the last one collected), for AlertRules::conversionFailed.
void nameFailedValue(CollectingPlatform &platform, const QString &column, const QString &value);

// What one rule did in a run for one ID.
struct RuleReport
{
    qint32 seqn;
    qint64 microseconds;
    QStringList errors;
    QStringList unreadColumns; // returned, but not read by the panel
    QStringList rejectedRows;  // rows that gave no alert, with the reason
};

// The enabled desktop rules run once for one ID, as the panel runs them.
struct RunResult
{
    QList<AlertOutput> alerts;   // in display order
    bool listFull = false;       // the panel would show its notice of the limit
    QList<qav::AlertRule> rules; // as read, the ones not run included
    QList<RuleReport> reports;
    QStringList otherErrors;
    QStringList outputRejected;   // rows of the output table that gave no alert
    QList<qint32> writers;        // per alert in display order
    QHash<qint32, QString> names; // the rules' names (ALERT_ID) by number

    bool anyErrors() const;
    const RuleReport *reportOf(qint32 seqn) const;
};

RunResult runRules(qav::modSubroutines &db, CollectingPlatform &platform, const QString &id);

} // namespace qavrules
