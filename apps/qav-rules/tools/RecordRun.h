#pragma once

#include "qav-rules/tools/CollectingPlatform.h"
#include "qav-rules/tools/OutputWriters.h"

#include "data/RolledBackRun.h"
#include "engine/AlertRun.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qavrules {

// A set of rules as the engine runs them (the spare entry past the last rule
// included), with what the tools need to know of each.
struct RuleSet
{
    QList<qav::AlertRule> rules;
    QHash<qint32, qsizetype> positions; // rule number: place in `rules`
    QList<bool> writes;                 // per rule: it may write into the output table

    static RuleSet of(const QList<qav::AlertRule> &rules);
};

// What one rule did for one record.
struct RuleOutcome
{
    bool ran = false;
    qint64 microseconds = 0;
    QStringList errors;
    QMap<QString, int> rejected; // rows that gave no alert, by reason
    int alerts = 0;
};

// What a run of a rule set gave for one record, inside its own rolled-back
// transaction: everything the reports count, and the alerts for a
// comparison. Made where the run happens (any connection, any thread) and
// counted in the records' order, so that the figures are the same however
// the records were shared out.
struct RecordOutcome
{
    enum End { Finished, Ended, NotStarted };

    QString id;
    End end = Finished;
    qint32 endingRule = 0;   // Ended: the first rule after which the transaction was gone (0: none)
    bool keptNothing = true; // Ended: the database refused the end and everything after it
    QString failure;         // NotStarted: why

    QList<RuleOutcome> rules;  // per entry of the rule set
    RuleOutcome outputTable;   // errors after the last rule, rows of no known rule
    QList<AlertOutput> alerts; // in display order
    QList<qint32> writers;     // per alert: the rule that gave it (0: unknown)
    bool listFull = false;
    qint64 engineMicroseconds = 0; // the rules' own work, the tools' time inside left out
};

// Runs rule sets for one record after another on one connection, each run in
// a transaction that is rolled back (qav::RolledBackRun), as the panel runs
// them for a record change. No action and no automation is performed.
class RecordRunner
{
public:
    RecordRunner(qav::modSubroutines &db, CollectingPlatform &platform);

    RecordOutcome run(const QString &id, const RuleSet &rules);

private:
    void connectEngine();

    qav::modSubroutines &m_db;
    CollectingPlatform &m_platform;
    qav::AlertRun m_engine;
    OutputWriters m_writers;
    // The run under way, for the engine's hooks.
    const RuleSet *m_rules = nullptr;
    RecordOutcome *m_outcome = nullptr;
    qav::RolledBackRun *m_run = nullptr;
    qint64 m_callbackNanoseconds = 0;
};

} // namespace qavrules
