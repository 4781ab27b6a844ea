#pragma once

#include "qav-rules/tools/RuleChange.h"
#include "qav-rules/tools/SurveyReport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace qavrules {

// Records that something happens to: how many, how many alerts in them, and
// the first of them in the population's order.
struct Affected
{
    int records = 0;
    qint64 alerts = 0;
    QStringList examples;

    void note(const QString &id, qint64 count, int maxExamples);
};

// What an alert does by itself when the rules run, as staff undergo it: a
// pop-up, a copy to the clipboard, a sound, an action of each kind.
enum Automation { Popup, Copy, Sound, SqlAction, TaskCentreAction, ProgramAction, AutomationCount };

// "popups", "copies", "sounds", "sqlActions", ...: the names in the JSON.
QString automationKey(Automation kind);
// "pop-ups", "clipboard copies", "sounds", "SQL actions", ...
QString automationWords(Automation kind);

// The figures of the population.
struct ImpactFigures
{
    Affected alertsChanged;    // records whose alerts differ in any way
    Affected firstPageChanged; // records whose first five alerts differ
    Affected gained, lost, changed;
    Affected newErrors, fixedErrors; // records with a report that is new, or gone
    std::array<Affected, AutomationCount> started{}, stopped{};
    Affected anyStarted; // records on which any automation newly happens
    Affected anyStopped;
    Affected actionsStarted; // records on which an action newly runs by itself, of any kind
};

// One rule before and after the change, and what its alerts do.
struct RuleImpactRow
{
    qint32 seqn = 0;
    QString name;
    RuleStatus status;
    std::optional<RuleFigures> before; // absent: not among the rules run before
    std::optional<RuleFigures> after;
    int gainedRecords = 0, lostRecords = 0, changedRecords = 0; // records where its alerts are so
    QStringList changedFields;                                  // the alert fields that differ in its changed alerts

    bool touched() const; // the change or its alerts differ
};

struct ImpactReport
{
    QString server;
    QString database;
    QString imisUser;
    QString populationSource;
    QString changeSource; // the file, or the database whose rules are the change
    QDateTime started;
    ImportPlan plan; // the change's rules, without their files' values

    int planned = 0;
    int compared = 0;
    bool partial = false;
    QString stopReason;
    bool transactionEnded = false;
    bool changesKept = false;
    int maxExamples = 10;

    SurveyReport before, after;
    ImpactFigures figures;
    QList<RuleImpactRow> rules;
    qint64 wallMicroseconds = 0;
    int jobs = 1;

    bool interrupted() const { return stopReason == InterruptedReason; }
    // Whether staff would meet any difference: alerts, errors.
    bool anyChange() const;
    double recordsPerSecond() const;
};

QJsonObject impactJson(const ImpactReport &report);
// The summary: the change, the automation that starts and stops, the
// records, each with examples. `withRules` adds the table of the rules that
// the change touches.
QString impactText(const ImpactReport &report, bool withRules);
QString impactHtml(const ImpactReport &report);

} // namespace qavrules
