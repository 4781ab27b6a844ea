#pragma once

#include "qav-rules/tools/CollectingPlatform.h"
#include "qav-rules/tools/SurveyReport.h"

#include "engine/AlertRun.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

namespace qavrules {

// The IDs of a survey: the first column of what a query returns, the query
// run in a transaction that is rolled back. Empty with the reason in `error`
// when the query failed, or ended that transaction (`ended` is then true).
std::optional<QStringList> idsFromQuery(qav::Connection &connection, const QString &query, QString *error, bool *ended);
// One ID a line; blank lines are passed over.
std::optional<QStringList> idsFromFile(const QString &path, QString *error);
// `count` of the IDs chosen at random from the seed, in their first order.
QStringList sampleOf(const QStringList &ids, int count, quint32 seed);

// The default population: every record of the host's record table.
inline const QString EveryRecordQuery = QStringLiteral("select ID from Name order by ID");

// Runs the enabled desktop rules for each ID as the panel runs them for a
// record change, each record inside a transaction that is rolled back
// (qav::RolledBackRun), and gathers the figures of every rule. A rule that
// ends that transaction stops the survey after it, and no statement runs
// after it. No action and no automation is performed. Needs an open
// connection (see RulesDatabase.h).
class RuleSurvey
{
public:
    RuleSurvey(qav::modSubroutines &db, CollectingPlatform &platform);

    // After each record: records done, records to do.
    std::function<void(int done, int total)> progress;
    // Asked after each record; true ends the survey there (the report is
    // marked partial).
    std::function<bool()> stopRequested;

    // Reads the rules; false, with the reason, when they could not be read.
    bool readRules(QString *error);
    // Surveys the IDs; readRules first. The report's connection and
    // population fields are the caller's to fill.
    SurveyReport run(const QStringList &ids);

private:
    struct Tally;
    void connectEngine(Tally &tally);
    bool surveyRecord(const QString &id, Tally &tally);
    void noteEnd(const QString &id, bool keptNothing, Tally &tally);
    void countAlerts(const QString &id, const qav::IdAlerts &run, Tally &tally);
    void finish(Tally &tally, SurveyReport &report);

    qav::modSubroutines &m_db;
    CollectingPlatform &m_platform;
    qav::AlertRun m_engine;
    QList<qav::AlertRule> m_rules; // as the engine reads them, the spare entry included
    QHash<qint32, QString> m_names;
};

} // namespace qavrules
