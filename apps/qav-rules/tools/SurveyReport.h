#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <array>

namespace qavrules {

// The time of one thing over the records surveyed: the median (the lower
// middle value), the 95th percentile (nearest rank), the maximum and the ID
// it was reached for.
struct TimeFigures
{
    qint64 medianMicroseconds = 0;
    qint64 p95Microseconds = 0;
    qint64 maxMicroseconds = 0;
    QString slowestId;
};

// What the survey found out about one rule.
struct RuleFigures
{
    qint32 seqn = 0;
    QString name; // ALERT_ID
    QString description;
    QString type;
    bool run = true; // false: a type that the panel does not run
    int recordsWithAlerts = 0;
    qint64 alerts = 0;
    QMap<QString, int> rejected; // rows that gave no alert, by reason
    int errors = 0;              // messages
    int recordsWithErrors = 0;
    QString firstError;
    QString firstErrorId;
    TimeFigures time;
};

// How many records get how many alerts: none, one page (1 to 5), several
// pages (6 to 100), the limit of 101.
enum AlertBucket { NoAlerts, OnePage, SeveralPages, AtLimit, BucketCount };

// The stop reason of a run that was asked to end early.
inline const QString InterruptedReason = QStringLiteral("interrupted");

struct SurveyReport
{
    QString server;
    QString database;
    QString imisUser;
    QString populationSource; // how the IDs were chosen, in words
    QDateTime started;

    int planned = 0;  // records to survey
    int surveyed = 0; // records done
    bool partial = false;
    QString stopReason; // why it ended early
    // A rule ended the transaction of a record: which, for which ID, and
    // whether what it wrote may have been kept.
    bool transactionEnded = false;
    qint32 endingRule = 0;
    QString endingId;
    bool changesKept = false;

    QList<RuleFigures> rules;
    RuleFigures outputTable; // rows of the output table whose writer is unknown, errors after the last rule
    std::array<int, BucketCount> alertsPerRecord{};
    TimeFigures recordTime; // a whole record change: every rule, the output table, the ordering

    qint64 wallMicroseconds = 0;
    qint64 engineMicroseconds = 0; // the rules' own work, measured inside
    int jobs = 1;                  // connections that ran the records side by side

    bool interrupted() const { return stopReason == InterruptedReason; }
    QList<qint32> firingForMostRecords() const; // more than half of the records
    QList<qint32> neverFiring() const;          // run, but no alert for any record
    double recordsPerSecond() const;
    double overheadPercent() const; // the survey's own time over the rules' work
};

// "45.0 %": a share of the records surveyed.
QString percentOf(qint64 part, qint64 whole);
// The rules named: "rule 3 \"Half\", rule 5 \"Writes\"", or "none".
QString namedRules(const SurveyReport &report, const QList<qint32> &seqns);

QJsonObject surveyJson(const SurveyReport &report);
QString surveyText(const SurveyReport &report);
QString surveyHtml(const SurveyReport &report);

} // namespace qavrules
