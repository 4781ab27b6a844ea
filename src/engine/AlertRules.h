#pragma once

#include "platform/SqlText.h"

#include "data/modSubroutines.h"
#include "generated/qavcore_export.h"
#include "platform/AlertOutput.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>

namespace qav {

// A column of a rule's row that the panel takes, and the field it fills.
struct AlertColumn;

// One enabled alert rule as the panel reads it from the rule table.
struct AlertRule
{
    qint32 Seqn = 0;
    QString Criteria;
    QString Description;
    QString AlertType;
};

// The panel's alert list: 101 entries (positions 0 to 100) and the count of
// collected alerts. Positions 0 to count-1 hold the alerts; the entry at
// position count may hold the remains of a rejected row.
struct AlertList
{
    static constexpr int Capacity = 101;
    std::array<AlertOutput, Capacity> entries{};
    qint16 count = 0;
};

// A rule's criteria read once for one server: the text with a parameter
// marker (sql::parameterMarker) for each placeholder that stands as a token of
// its own in code, and the places where the other placeholders' values go in
// as replacePlaceholders puts them (inside literals and quoted names, inside
// longer words). One prepared statement then serves every record.
struct CriteriaTemplate
{
    struct Splice
    {
        qsizetype at = 0;          // in `text`
        qsizetype placeholder = 0; // which one
        sql::Context context = sql::Context::Code;
        QString token;   // the quoted name that holds it
        QString written; // the placeholder as written, for a value that cannot go in
    };
    QString text;
    QList<bool> boundLogins; // per marker, in order: the login, else the ID
    QList<Splice> splices;   // in order
};

// The panel's rule procedures without any widget: reading the rules, running
// them for an iMIS ID into the alert list, ordering the list. The panel and the
// command-line runner use the same code, so both give the same alerts in the
// same order. Errors are shown with the panel's error report and passed over.
class QAVCORE_EXPORT AlertRules
{
public:
    explicit AlertRules(modSubroutines &database);

    // The enabled rules of one rule group: the empty group (the default) is
    // the desktop's, any other names the rules of another client (the web).
    QList<AlertRule> ReadAlertRules(const QString &ruleGroup = QString());
    void DisableAlert(const QVariant &pvSEQN);
    void RunAlertRules(const QList<AlertRule> &rules, const QString &currentId);
    void SortAlerts();
    void ClearAlertDetails(qint16 position);

    AlertList &alerts() { return m_alerts; }
    const AlertList &alerts() const { return m_alerts; }

    // Puts the ID and the login into a rule's criteria: "{id}", "@psId" and
    // "@id" stand for the ID, "{user}" and "@sUserName" for the login, in any
    // letter case, also inside longer words, each value as an SQL string
    // literal. One pass over the text, so that nothing inserted is ever looked
    // at again. Comments stay as written, found by the rules of the server
    // that reads the text; inside a quoted name the literal's characters that
    // would end the name are doubled.
    static QString replacePlaceholders(const QString &criteria, const QString &currentId, const QString &login,
                                       sql::Dialect dialect);

    // The criteria read for binding: with `bind` false (or for a text where a
    // marker could read otherwise: one that defines objects, kills, or holds
    // a marker's spelling already) every placeholder is spliced.
    static CriteriaTemplate criteriaTemplate(const QString &criteria, sql::Dialect dialect, bool bind);
    // The template's text with the spliced values in place, and the values of
    // its markers in order. Together they give the rows that
    // replacePlaceholders' text gives.
    static QString templateText(const CriteriaTemplate &criteria, const QString &currentId, const QString &login,
                                sql::Dialect dialect);
    static QStringList templateParameters(const CriteriaTemplate &criteria, const QString &currentId,
                                          const QString &login);

    // The tooltip of a row that gave none: the description's first line and
    // " (more)", or the whole description.
    static QString defaultTooltip(const QString &description);

    // The text and the title of the panel's box when the list takes its
    // 101st alert.
    static QString limitNotice();
    static QString limitTitle();
    // False where the caller learns of the full list from the count alone
    // (AlertRun, for programs that collect their reports): no box is shown.
    bool showsLimitBox = true;

    // Called when a position of the list is reset (the panel hides the icon
    // box of a visible position).
    std::function<void(qint16 position)> positionCleared;
    // Called after each rule that ran, with the time it took; AlertRun
    // takes it (and offers its own to tools).
    std::function<void(const AlertRule &rule, qint64 microseconds)> ruleFinished;
    // Asked after each rule that ran; true ends the run there: no further
    // rule runs and the output table is not read. AlertRun takes it.
    std::function<bool()> stopRequested;
    // Called, after its report, when a column's value could not be taken: the
    // rule (null for the output table), the column and the value as text
    // ("NULL" for a NULL), for tools that say more than the report.
    std::function<void(const AlertRule *rule, const QString &column, const QString &value)> conversionFailed;
    // Called when a rule's result set has opened, before its rows are read
    // (for tools that look at the columns a rule returns).
    std::function<void(const AlertRule &rule, const RecordSet &rs)> ruleReturned;
    // Called when a row is not taken as an alert, with the entry as filled
    // and the reason.
    std::function<void(const AlertOutput &entry, const QString &reason)> entryRejected;

    // Whether the panel takes a column of that name (any letter case) from
    // the rows of a rule.
    static bool readsColumn(const QString &name);

private:
    void collectRuleRow(const RecordSet &rs, const QList<const AlertColumn *> &fields, const AlertRule &rule,
                        const QString &currentId, Procedure &proc);
    void collectOutputRow(const RecordSet &rs, const QList<int> &positions, const QString &currentId, Procedure &proc);
    bool acceptEntry(Procedure &proc, int acceptLine, int limitLine, int rejectLine);

    // The criteria's template, read once per text and server.
    const CriteriaTemplate &templateOf(const QString &criteria, sql::Dialect dialect, bool bind);
    RecordSet runRule(const AlertRule &rule, const QString &currentId, Procedure &proc, const RowDemand &demand);
    // The rows of a rule that the list can still take: until the free
    // positions are filled by rows that collectRuleRow accepts.
    RowDemand ruleRowDemand(const QString &currentId) const;

    modSubroutines &m_db;
    AlertList m_alerts;
    QHash<QString, CriteriaTemplate> m_templates;
    sql::Dialect m_templateDialect = sql::Dialect::SqlServer;
    bool m_templatesBind = false;
};

// What the panel shows of the list at a spinner position: the spinner's value,
// range and state, the text of the range label, and the alerts shown (1-based
// numbers first to last, at most five).
struct PageDisplay
{
    int spinnerValue = 1;
    int spinnerMaximum = 1;
    bool spinnerEnabled = false;
    bool positionReset = false; // the position lay beyond the new last page
    QString moreText;
    int first = 1;
    int last = 0;
};

QAVCORE_EXPORT PageDisplay pageDisplay(qint16 count, int spinnerValue);

// "QAV Version 2.01.0020" for version 2.1, revision 20.
QAVCORE_EXPORT QString panelVersionText(int major, int minor, int revision);

} // namespace qav
