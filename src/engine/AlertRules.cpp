#include "engine/AlertRules.h"

#include "data/Convert.h"
#include "platform/TextRules.h"

#include <QElapsedTimer>

#include <cmath>

namespace qav {

namespace {

const QString Object = QStringLiteral("ctlQAV");
const QChar CarriageReturn(13);

enum class Conversion { Text, Int16, Boolean };

} // namespace

// How a recognised column fills its field, and the step that a failure of its
// conversion names (the rule's result; the output table).
struct AlertColumn
{
    const char *name;
    Conversion conversion;
    int ruleLine;
    int outputLine;
    void (*assignText)(AlertOutput &, const QString &);
    void (*assignInt)(AlertOutput &, qint16);
    void (*assignBool)(AlertOutput &, bool);
    bool nullIsEmpty = false; // in the output table, NULL gives an empty text
};

namespace {

using Column = AlertColumn;

#define TEXT_FIELD(field) [](AlertOutput &a, const QString &v) { a.field = v; }, nullptr, nullptr
#define INT_FIELD(field) nullptr, [](AlertOutput &a, qint16 v) { a.field = v; }, nullptr
#define BOOL_FIELD(field) nullptr, nullptr, [](AlertOutput &a, bool v) { a.field = v; }

// In the order in which the output table's columns are read.
const Column Columns[] = {
    {"EVENT_TYPE", Conversion::Text, 380, 750, TEXT_FIELD(sEventType)},
    {"KEY_VALUE", Conversion::Text, 390, 760, TEXT_FIELD(sKeyValue)},
    {"RANK", Conversion::Int16, 400, 770, INT_FIELD(iRank)},
    {"ICON", Conversion::Int16, 410, 780, INT_FIELD(iIcon)},
    {"KEYWORD", Conversion::Text, 420, 790, TEXT_FIELD(sKeyword)},
    {"DESCRIPTION", Conversion::Text, 430, 800, TEXT_FIELD(sDescription)},
    {"TOOLTIP_TEXT", Conversion::Text, 440, 810, TEXT_FIELD(sTooltipText)},
    {"TITLE_TEXT", Conversion::Text, 450, 820, TEXT_FIELD(sTitleText)},
    {"CLIPBOARD_TEXT", Conversion::Text, 460, 830, TEXT_FIELD(sClipboardText), true},
    {"CLIPBOARD_DESCRIPTION", Conversion::Text, 470, 860, TEXT_FIELD(sClipboardDescription)},
    {"ACTION_TEXT", Conversion::Text, 480, 870, TEXT_FIELD(sActionText)},
    {"ACTION_DESCRIPTION", Conversion::Text, 490, 880, TEXT_FIELD(sActionDescription)},
    {"ACTION_TYPE", Conversion::Text, 500, 890, TEXT_FIELD(sActionType)},
    {"LOG_TEXT", Conversion::Text, 500, 900, TEXT_FIELD(sLogText)},
    {"PLAY_SOUND", Conversion::Boolean, 510, 910, BOOL_FIELD(bPlaySound)},
    {"AUTO_POPUP", Conversion::Boolean, 520, 920, BOOL_FIELD(bAutoPopup)},
    {"AUTO_CLIPBOARD", Conversion::Boolean, 530, 930, BOOL_FIELD(bAutoClipboard)},
    {"AUTO_ACTION", Conversion::Boolean, 540, 940, BOOL_FIELD(bAutoAction)},
};

#undef TEXT_FIELD
#undef INT_FIELD
#undef BOOL_FIELD

const Column *findColumn(const QString &upperName)
{
    for (const Column &column : Columns) {
        if (upperName == QLatin1String(column.name))
            return &column;
    }
    return nullptr;
}

// Why a row is no alert: the first of the required values that it lacks.
QString rejectionReason(const AlertOutput &entry)
{
    if (entry.sEventType.isEmpty())
        return QStringLiteral("empty EVENT_TYPE");
    if (entry.sKeyValue.isEmpty())
        return QStringLiteral("empty KEY_VALUE");
    if (entry.sKeyword.isEmpty())
        return QStringLiteral("no KEYWORD");
    return QStringLiteral("no DESCRIPTION");
}

void assign(const Column &column, AlertOutput &entry, const SqlValue &value)
{
    switch (column.conversion) {
    case Conversion::Text: column.assignText(entry, convert::toText(value)); break;
    case Conversion::Int16: column.assignInt(entry, convert::toInt16(value)); break;
    case Conversion::Boolean: column.assignBool(entry, convert::toBoolean(value)); break;
    }
}

// A value of a rule's row into its field. The rule's value is taken as text
// first (step 360), so the conversions are those of its text form; a whole
// number gives the same result read directly, without making that text.
void assignFromRule(const Column &column, AlertOutput &entry, const SqlValue &value)
{
    const bool whole = value.type() == SqlValue::Type::Integer;
    switch (column.conversion) {
    case Conversion::Text: column.assignText(entry, value.toDisplayText()); break;
    case Conversion::Int16:
        column.assignInt(entry, whole ? convert::toInt16(value) : convert::toInt16(value.toDisplayText()));
        break;
    case Conversion::Boolean:
        column.assignBool(entry, whole ? value.integerValue() != 0 : convert::toBoolean(value.toDisplayText()));
        break;
    }
}

// The criteria's placeholders; a value is never searched again, so their
// order decides only between those that start alike.
const sql::Placeholder Placeholders[] = {
    {u"{id}"}, {u"{user}"}, {u"@psId"}, {u"@id"}, {u"@sUserName"},
};
constexpr bool IsLogin[] = {false, true, false, false, true};

} // namespace

AlertRules::AlertRules(modSubroutines &database) : m_db(database)
{
}

QList<AlertRule> AlertRules::ReadAlertRules(const QString &ruleGroup)
{
    Procedure proc(m_db.reporter(), Object, QStringLiteral("ReadAlertRules"));
    RecordSet rs;
    proc.step(100, [&] {
        rs = m_db.FetchRS(QStringLiteral("select SEQN, CRITERIA, DESCRIPTION, ALERT_TYPE from tqav_AlertDefinitions "
                                         "where ENABLED = 1 and RuleGroup = ")
                          + text::sqlLiteral(ruleGroup));
    });
    if (!rs.isOpen())
        return {}; // the failure is reported already; no rule runs

    QList<AlertRule> rules;
    int rows = 0;
    proc.step(110, [&] { rows = rs.rowCount(); });
    if (rows > 0) {
        // One empty position past the last rule.
        proc.step(120, [&] { rules = QList<AlertRule>(rows + 1); });
        int position = 0;
        for (int row = 0; row < rows; ++row) {
            const SqlValue seqn = rs.value(0);
            if (seqn.isNull() || (seqn.type() == SqlValue::Type::Text && seqn.textValue().isEmpty())) {
                proc.step(170, [&] { DisableAlert(QVariant()); });
            } else {
                AlertRule &rule = rules[position];
                proc.step(180, [&] { rule.Seqn = convert::toInt32(seqn); });
                proc.step(190, [&] { rule.Criteria = convert::toText(rs.value(1)); });
                proc.step(200, [&] { rule.Description = convert::toText(rs.value(2)); });
                proc.step(210, [&] { rule.AlertType = convert::toText(rs.value(3)); });
            }
            ++position;
            proc.step(230, [&] { rs.moveNext(); });
        }
    } else {
        proc.step(240, [&] { rules = QList<AlertRule>(2); });
    }
    return rules;
}

void AlertRules::DisableAlert(const QVariant &pvSEQN)
{
    // Only a whole number names a rule; anything else changes nothing.
    qint64 seqn = 0;
    bool whole = false;
    switch (pvSEQN.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        seqn = pvSEQN.toLongLong();
        whole = true;
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = pvSEQN.toDouble();
        whole = value == std::floor(value) && std::abs(value) < 1e15;
        seqn = qint64(value);
        break;
    }
    case QMetaType::QString: seqn = pvSEQN.toString().trimmed().toLongLong(&whole); break;
    default: break;
    }
    if (!whole)
        return;
    m_db.Exec_SQL_No_Return(QStringLiteral("update tqav_AlertDefinitions set ENABLED = 0 where SEQN = ")
                            + QString::number(seqn));
}

namespace {

// What takes the place of a placeholder where its value is spliced in.
std::optional<QString> splicedValue(const QString &literal, sql::Context context, QStringView token,
                                    sql::Dialect dialect)
{
    switch (context) {
    case sql::Context::Code: return literal;
    // Inside the author's literal the value's own quotes would end it and
    // let the value run as SQL; it goes in as that literal's characters.
    case sql::Context::String: return literal.mid(1, literal.size() - 2);
    case sql::Context::QuotedName: return sql::quotedNameContent(token, literal, dialect);
    }
    return std::nullopt;
}

// Whether a marker put into this text could read as something else than one
// value: object definitions take no parameters, "kill" takes a number, and a
// text that spells a marker already would have it bound too.
bool bindsSafely(const QString &criteria, sql::Dialect dialect)
{
    for (const sql::Token &t : sql::tokenize(criteria, dialect)) {
        const QStringView word = QStringView(criteria).mid(t.start, t.length);
        if (t.kind == sql::TokenKind::Word
            && (word.compare(u"create", Qt::CaseInsensitive) == 0 || word.compare(u"alter", Qt::CaseInsensitive) == 0
                || word.compare(u"kill", Qt::CaseInsensitive) == 0))
            return false;
        if (t.kind == sql::TokenKind::Punctuation && word == u"?")
            return false;
        if (t.kind == sql::TokenKind::Variable && word.startsWith(sql::BoundMarkerPrefix, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace

QString AlertRules::replacePlaceholders(const QString &criteria, const QString &currentId, const QString &login,
                                        sql::Dialect dialect)
{
    const QString idLiteral = text::sqlLiteral(currentId);
    const QString loginLiteral = text::sqlLiteral(login);
    auto replacement = [&](qsizetype index, sql::Context context, QStringView token) -> std::optional<QString> {
        return splicedValue(IsLogin[index] ? loginLiteral : idLiteral, context, token, dialect);
    };
    return sql::replacePlaceholders(criteria, dialect, Placeholders, replacement);
}

CriteriaTemplate AlertRules::criteriaTemplate(const QString &criteria, sql::Dialect dialect, bool bind)
{
    CriteriaTemplate result;
    bind = bind && bindsSafely(criteria, dialect);
    qsizetype shift = 0; // how far the template's text has moved from the criteria's
    auto replacement
        = [&](qsizetype index, sql::Context context, QStringView token, qsizetype at) -> std::optional<QString> {
        const qsizetype length = Placeholders[index].text.size();
        if (bind && context == sql::Context::Code && sql::standsAlone(criteria, at, length)) {
            result.boundLogins.append(IsLogin[index]);
            const QString marker = sql::parameterMarker(dialect, int(result.boundLogins.size()));
            shift += marker.size() - length;
            return marker;
        }
        result.splices.append({at + shift, index, context, token.toString(), criteria.mid(at, length)});
        shift -= length;
        return QString();
    };
    result.text = sql::replacePlaceholders(criteria, dialect, Placeholders, replacement);
    return result;
}

QString AlertRules::templateText(const CriteriaTemplate &criteria, const QString &currentId, const QString &login,
                                 sql::Dialect dialect)
{
    if (criteria.splices.isEmpty())
        return criteria.text;
    const QString idLiteral = text::sqlLiteral(currentId);
    const QString loginLiteral = text::sqlLiteral(login);
    QString result;
    result.reserve(criteria.text.size() + criteria.splices.size() * (idLiteral.size() + loginLiteral.size()));
    qsizetype copied = 0;
    for (const CriteriaTemplate::Splice &splice : criteria.splices) {
        result += QStringView(criteria.text).mid(copied, splice.at - copied);
        const QString &literal = IsLogin[splice.placeholder] ? loginLiteral : idLiteral;
        if (const std::optional<QString> value = splicedValue(literal, splice.context, splice.token, dialect))
            result += *value;
        else
            result += splice.written; // left as written
        copied = splice.at;
    }
    result += QStringView(criteria.text).mid(copied);
    return result;
}

QStringList AlertRules::templateParameters(const CriteriaTemplate &criteria, const QString &currentId,
                                           const QString &login)
{
    QStringList parameters;
    parameters.reserve(criteria.boundLogins.size());
    for (const bool isLogin : criteria.boundLogins)
        parameters.append(isLogin ? login : currentId);
    return parameters;
}

const CriteriaTemplate &AlertRules::templateOf(const QString &criteria, sql::Dialect dialect, bool bind)
{
    if (dialect != m_templateDialect || bind != m_templatesBind) {
        m_templates.clear();
        m_templateDialect = dialect;
        m_templatesBind = bind;
    }
    auto found = m_templates.find(criteria);
    if (found == m_templates.end())
        found = m_templates.insert(criteria, criteriaTemplate(criteria, dialect, bind));
    return *found;
}

RecordSet AlertRules::runRule(const AlertRule &rule, const QString &currentId, Procedure &proc, const RowDemand &demand)
{
    Connection &connection = m_db.connection();
    const QString &login = m_db.currentLogin();
    const sql::Dialect dialect = connection.dialect();
    // A NUL in a value is refused in a statement's text; spliced, it is
    // refused as before.
    const bool bind = connection.bindsParameters() && !currentId.contains(QChar(0)) && !login.contains(QChar(0));
    QString statement;
    QStringList parameters;
    proc.step(180, [&] {
        const CriteriaTemplate &criteria = templateOf(rule.Criteria, dialect, bind);
        statement = templateText(criteria, currentId, login, dialect);
        parameters = templateParameters(criteria, currentId, login);
    });
    RecordSet rs;
    if (!bind) {
        proc.step(250, [&] { rs = m_db.FetchRS(statement); });
        return rs;
    }
    proc.step(250, [&] {
        rs = m_db.FetchRS(
            statement, parameters, [&] { return replacePlaceholders(rule.Criteria, currentId, login, dialect); },
            demand);
    });
    return rs;
}

RowDemand AlertRules::ruleRowDemand(const QString &currentId) const
{
    // A row takes a position when it leaves the four required values filled
    // as collectRuleRow fills them: a NULL fills nothing, any other value its
    // text form, a later column of the same name over an earlier one.
    auto takes = [currentId, fields = QList<const Column *>(),
                  names = QStringList()](const QStringList &columns, const QList<SqlValue> &row) mutable {
        if (names != columns) {
            names = columns;
            fields.clear();
            for (const QString &name : columns)
                fields.append(findColumn(name.toUpper()));
        }
        bool eventType = true; // "ID"
        bool keyValue = !currentId.isEmpty();
        bool keyword = false;
        bool description = false;
        for (qsizetype c = 0; c < row.size() && c < fields.size(); ++c) {
            if (!fields[c] || row[c].isNull())
                continue;
            const QByteArrayView name(fields[c]->name);
            const bool filled = !row[c].toDisplayText().isEmpty();
            if (name == "EVENT_TYPE")
                eventType = filled;
            else if (name == "KEY_VALUE")
                keyValue = filled;
            else if (name == "KEYWORD")
                keyword = filled;
            else if (name == "DESCRIPTION")
                description = filled;
        }
        return eventType && keyValue && keyword && description;
    };
    return RowDemand{AlertList::Capacity - m_alerts.count, std::move(takes)};
}

bool AlertRules::readsColumn(const QString &name)
{
    return findColumn(name.toUpper()) != nullptr;
}

QString AlertRules::defaultTooltip(const QString &description)
{
    const qsizetype p = description.indexOf(CarriageReturn) + 1; // 1-based; 0 when there is none
    if (p > 1)
        return description.left(p - 1) + QStringLiteral(" (more)");
    return description;
}

void AlertRules::ClearAlertDetails(qint16 position)
{
    Procedure proc(m_db.reporter(), Object, QStringLiteral("ClearAlertDetails"));
    if (position < 0 || position >= AlertList::Capacity) {
        proc.step(100, [] {
            throw Error(errors::SubscriptOutOfRange, QStringLiteral("Subscript out of range"), QStringLiteral("QAV"));
        });
        return;
    }
    AlertOutput &entry = m_alerts.entries[size_t(position)];
    entry.bAutoAction = false;
    entry.bAutoClipboard = false;
    entry.bAutoPopup = false;
    entry.bPlaySound = false;
    entry.iIcon = 0;
    if (position <= 4 && positionCleared)
        proc.step(150, [&] { positionCleared(position); });
    entry.iRank = 0;
    for (QString *text : {&entry.sActionText, &entry.sActionDescription, &entry.sActionType, &entry.sClipboardText,
                          &entry.sClipboardDescription, &entry.sDescription, &entry.sEventType, &entry.sKeyValue,
                          &entry.sKeyword, &entry.sLogText, &entry.sTooltipText})
        text->clear();
    // The sequence number, the title and the iMIS user stay as they were.
}

bool AlertRules::acceptEntry(Procedure &proc, int acceptLine, int limitLine, int rejectLine)
{
    const AlertOutput &entry = m_alerts.entries[size_t(m_alerts.count)];
    if (entry.sEventType.isEmpty() || entry.sKeyValue.isEmpty() || entry.sKeyword.isEmpty()
        || entry.sDescription.isEmpty()) {
        if (entryRejected)
            entryRejected(entry, rejectionReason(entry));
        proc.step(rejectLine, [&] { ClearAlertDetails(m_alerts.count); });
        return false;
    }
    proc.step(acceptLine, [&] { ++m_alerts.count; });
    if (m_alerts.count > 100 && showsLimitBox) {
        proc.step(limitLine, [&] {
            m_db.reporter().platform().messageBox(limitNotice(), limitTitle(), MessageIcon::Exclamation,
                                                  MessageButtons::Ok);
        });
    }
    return true;
}

QString AlertRules::limitNotice()
{
    return QStringLiteral("Critical error!  Exceeded maximum number of alert outputs for this record!");
}

QString AlertRules::limitTitle()
{
    return QStringLiteral("Maximum alerts exceeded");
}

void AlertRules::collectRuleRow(const RecordSet &rs, const QList<const Column *> &fields, const AlertRule &rule,
                                const QString &currentId, Procedure &proc)
{
    AlertOutput &entry = m_alerts.entries[size_t(m_alerts.count)];
    entry.lSeqn = rule.Seqn;
    entry.sEventType = QStringLiteral("ID");
    entry.sKeyValue = currentId;
    const int columns = int(fields.size());
    for (int c = 0; c < columns; ++c) {
        const SqlValue *value = nullptr;
        // A value that cannot become text (NULL) fills nothing; any other
        // value has a text form.
        if (!proc.step(360, [&] {
                value = &rs.value(c);
                if (value->isNull())
                    convert::toText(*value);
            })) {
            if (conversionFailed)
                conversionFailed(&rule, rs.columnName(c), QStringLiteral("NULL"));
            continue;
        }
        const Column *column = fields[c];
        if (!column)
            continue;
        if (!proc.step(column->ruleLine, [&] { assignFromRule(*column, entry, *value); }) && conversionFailed)
            conversionFailed(&rule, rs.columnName(c), value->toDisplayText());
    }
    proc.step(550, [&] {
        if (entry.sTooltipText.isEmpty())
            entry.sTooltipText = defaultTooltip(entry.sDescription);
    });
    acceptEntry(proc, 600, 620, 630);
}

void AlertRules::collectOutputRow(const RecordSet &rs, const QList<int> &positions, const QString &currentId,
                                  Procedure &proc)
{
    AlertOutput &entry = m_alerts.entries[size_t(m_alerts.count)];
    entry.lSeqn = -1;
    entry.sEventType = QStringLiteral("ID");
    entry.sKeyValue = currentId;
    for (qsizetype i = 0; i < qsizetype(std::size(Columns)); ++i) {
        const Column &column = Columns[i];
        const bool taken = proc.step(column.outputLine, [&] {
            // A missing column fails as the look-up by name fails.
            const SqlValue &value
                = positions[i] >= 0 ? rs.value(positions[i]) : rs.value(QString::fromLatin1(column.name));
            if (column.nullIsEmpty && value.isNull())
                entry.sClipboardText.clear(); // no clipboard text
            else
                assign(column, entry, value);
        });
        if (!taken && conversionFailed) {
            QString text = QStringLiteral("(no such column)");
            try {
                const SqlValue &value = rs.value(QString::fromLatin1(column.name));
                text = value.isNull() ? QStringLiteral("NULL") : value.toDisplayText();
            } catch (const Error &) {
            }
            conversionFailed(nullptr, QString::fromLatin1(column.name), text);
        }
    }
    proc.step(950, [&] {
        if (entry.sTooltipText.isEmpty())
            entry.sTooltipText = defaultTooltip(entry.sDescription);
    });
    acceptEntry(proc, 990, 1010, 1020);
}

void AlertRules::RunAlertRules(const QList<AlertRule> &rules, const QString &currentId)
{
    Procedure proc(m_db.reporter(), Object, QStringLiteral("RunAlertRules"));
    // When the earlier output rows could not be deleted (a full disk, a file
    // that cannot be written), they are still in the table, under the ID of
    // the previous run: the output table is then not read back this time, so
    // no alert of another record is shown. The failure is reported already.
    bool outputCleared = false;
    proc.step(100, [&] {
        outputCleared
            = m_db.Exec_SQL_No_Return(QStringLiteral("delete from tqav_AlertOutput where OWNER_SPID = @@spid"));
    });
    proc.step(110, [&] { m_alerts.entries.fill(AlertOutput{}); });
    m_alerts.count = 0;
    // Every rule finds its statement prepared from the refresh before, and
    // a template kept only for the rules there are.
    m_db.connection().reserveStatements(int(rules.size()) + 16);
    if (m_templates.size() > 2 * rules.size() + 64)
        m_templates.clear();

    for (const AlertRule &rule : rules) {
        if (rule.AlertType != u"SQL" && rule.AlertType != u"SQLSilent")
            continue;
        QElapsedTimer timer;
        timer.start();
        RecordSet rs = runRule(rule, currentId, proc, ruleRowDemand(currentId));
        if (rs.isOpen()) {
            if (ruleReturned)
                ruleReturned(rule, rs);
            int rows = 0;
            proc.step(300, [&] { rows = rs.rowCount(); });
            // The field of each column, found once for the whole result.
            QList<const Column *> fields;
            if (rows > 0) {
                const int columns = rs.columnCount();
                fields.reserve(columns);
                for (int c = 0; c < columns; ++c)
                    fields.append(findColumn(rs.columnName(c).toUpper()));
            }
            for (int row = 0; row < rows; ++row) {
                // The list is full: rows past the 101st alert are passed over.
                if (m_alerts.count < AlertList::Capacity)
                    collectRuleRow(rs, fields, rule, currentId, proc);
                proc.step(640, [&] { rs.moveNext(); });
            }
            proc.step(650, [&] { rs.close(); });
        }
        if (ruleFinished)
            ruleFinished(rule, timer.nsecsElapsed() / 1000);
        if (stopRequested && stopRequested())
            return;
    }

    if (!outputCleared)
        return;
    RecordSet output;
    proc.step(680, [&] {
        output = m_db.FetchRS(QStringLiteral("select * from tqav_AlertOutput where OWNER_SPID = @@spid"));
    });
    if (!output.isOpen())
        return;
    int rows = 0;
    proc.step(700, [&] { rows = output.rowCount(); });
    QList<int> positions;
    for (const Column &column : Columns)
        positions.append(output.columnIndex(QString::fromLatin1(column.name)));
    for (int row = 0; row < rows; ++row) {
        if (m_alerts.count < AlertList::Capacity)
            collectOutputRow(output, positions, currentId, proc);
        proc.step(1030, [&] { output.moveNext(); });
    }
}

void AlertRules::SortAlerts()
{
    Procedure proc(m_db.reporter(), Object, QStringLiteral("SortAlerts"));
    proc.step(100, [&] {
        for (AlertOutput &entry : m_alerts.entries) {
            if (entry.iRank == 0)
                entry.iRank = 32767;
        }
    });
    // The exchange sort, step for step, so that equal ranks come out in the
    // order this sort gives them.
    proc.step(160, [&] {
        auto &e = m_alerts.entries;
        for (int i = 0; i < AlertList::Capacity - 1; ++i) {
            for (int j = i + 1; j < AlertList::Capacity; ++j) {
                if (e[size_t(j)].iRank < e[size_t(i)].iRank)
                    std::swap(e[size_t(i)], e[size_t(j)]);
            }
        }
    });
}

PageDisplay pageDisplay(qint16 count, int spinnerValue)
{
    PageDisplay page;
    page.spinnerValue = spinnerValue;
    // A position beyond the new last page goes back to the top (and so does
    // one before the first alert, which no spinner of the panel can hold).
    if (count - 4 < page.spinnerValue || page.spinnerValue < 1) {
        page.spinnerValue = 1;
        page.positionReset = true;
    }
    page.first = page.spinnerValue;
    if (count > 5) {
        page.spinnerMaximum = count - 4;
        page.spinnerEnabled = true;
        page.moreText = QStringLiteral("%1-%2 (%3)").arg(page.first).arg(page.first + 4).arg(count);
        page.last = page.first + 4;
    } else {
        page.spinnerMaximum = 1;
        page.spinnerEnabled = false;
        page.moreText = QStringLiteral("%1-%2").arg(page.first).arg(count);
        page.last = count;
    }
    return page;
}

QString panelVersionText(int major, int minor, int revision)
{
    return QStringLiteral("QAV Version ") + QString::number(major) + u'.'
           + (QStringLiteral("00") + QString::number(minor)).right(2) + u'.'
           + (QStringLiteral("0000") + QString::number(revision)).right(4);
}

} // namespace qav
