#pragma once

#include "qav-rules/tools/CollectingPlatform.h"
#include "qav-rules/tools/RecordJobs.h"
#include "qav-rules/tools/RecordRun.h"
#include "qav-rules/tools/SurveyReport.h"

#include "engine/AlertRun.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// Counts the outcomes of the records, in the records' order, into a survey
// report: the survey's figures, and the before and the after of an impact.
class SurveyTally
{
public:
    // `run` names the run in the reason of a stop ("survey").
    SurveyTally(const RuleSet &rules, const QHash<qint32, QString> &names,
                const QString &run = QStringLiteral("survey"));

    // Counts a record; false when the survey must stop there (a rule ended
    // the transaction, or it could not be begun: the reason is in the
    // report, the record is not counted).
    bool add(const RecordOutcome &record);
    SurveyReport &report() { return m_report; }
    // The times' figures; the tally is spent.
    SurveyReport finish();

private:
    void noteEnd(const RecordOutcome &record);

    QHash<qint32, QString> m_names;
    QString m_run;
    SurveyReport m_report;
    QList<QList<qint64>> m_ruleTimes; // per rule
    QList<qint64> m_recordTimes;
};

// Runs the enabled desktop rules for each ID as the panel runs them for a
// record change, each record inside a transaction that is rolled back
// (qav::RolledBackRun), and gathers the figures of every rule. A rule that
// ends that transaction stops the survey after it, and no statement runs
// after it. No action and no automation is performed. Needs an open
// connection (see RulesDatabase.h: openForSurvey).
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
    // Runs the records over `jobs` connections of their own to the target,
    // each with its own session (by default one job, on the connection
    // given); false, with the reason, when they could not be opened.
    bool setJobs(int jobs, const qav::ConnectionTarget &target, QString *error);
    // Surveys the IDs; readRules first. The report's connection and
    // population fields are the caller's to fill.
    SurveyReport run(const QStringList &ids);

private:
    qav::modSubroutines &m_db;
    CollectingPlatform &m_platform;
    RuleSet m_rules;
    QHash<qint32, QString> m_names;
    RecordJobs m_jobs;
};

} // namespace qavrules
