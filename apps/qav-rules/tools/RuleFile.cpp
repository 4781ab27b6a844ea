/*
 * Checks the bytes of a rule file and turns them into a RuleTable, gathering problems as it goes
 * so that one reading can name many. Bytes that are no JSON object, or a document of another
 * format or version, stop it at once; after that the columns are read first, as each rule is
 * checked against them. All steps share one list of problems, and a table comes out only when that
 * list is empty. Column names are compared without regard to letter case, the document's own keys
 * exactly.
 */
#include "qav-rules/tools/RuleFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace qavrules {

namespace {

// Bit is apart from Whole because it also takes true, false and null, which a whole number column
// refuses.
enum class Kind { Whole, Bit, Text };

struct ColumnShape
{
    QLatin1StringView name;
    Kind kind;
    int length; // characters, for a text
};

// The rule table as QAV_install.sql makes it on SQL Server: a value that
// does not fit there is refused here, whichever database the import goes to.
constexpr ColumnShape RuleColumns[] = {
    {"SEQN"_L1, Kind::Whole, 0},         {"CRITERIA"_L1, Kind::Text, 7000}, {"ENABLED"_L1, Kind::Bit, 0},
    {"DESCRIPTION"_L1, Kind::Text, 255}, {"ALERT_TYPE"_L1, Kind::Text, 20}, {"ALERT_ID"_L1, Kind::Text, 20},
    {"RuleGroup"_L1, Kind::Text, 20},
};

// What a rule is matched by: every rule must give them.
constexpr QLatin1StringView MatchColumns[] = {"ALERT_ID"_L1, "RuleGroup"_L1};

// The keys of export's document.
constexpr QLatin1StringView DocumentKeys[] = {"format"_L1, "version"_L1, "columns"_L1, "rules"_L1, "group"_L1};

const ColumnShape *shapeOf(const QString &column)
{
    for (const ColumnShape &shape : RuleColumns) {
        if (column.compare(shape.name, Qt::CaseInsensitive) == 0)
            return &shape;
    }
    return nullptr;
}

// A value as the file writes it: 1.9 stays 1.9, a text keeps its quotes; a
// long text is cut for the message.
QString asWritten(const QJsonValue &value)
{
    if (value.isUndefined())
        return u"missing"_s;
    // The value is wrapped in an array because a JSON document needs an array or an object at the
    // top; the two brackets are cut off again.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    const QString text = QString::fromUtf8(json.mid(1, json.size() - 2));
    return text.size() > 60 ? text.left(57) + u"..."_s : text;
}

// Why a value does not fit its column; empty when it fits.
QString misfit(const QJsonValue &value, const ColumnShape &shape)
{
    switch (shape.kind) {
    case Kind::Whole: {
        const double number = value.toDouble();
        const bool whole = value.isDouble() && number == std::floor(number)
                           && number >= double(std::numeric_limits<qint32>::min())
                           && number <= double(std::numeric_limits<qint32>::max());
        return whole ? QString() : QStringLiteral("is %1, not a whole number").arg(asWritten(value));
    }
    case Kind::Bit: {
        const bool bit = value.isNull() || value.isBool()
                         || (value.isDouble() && (value.toDouble() == 0 || value.toDouble() == 1));
        return bit ? QString() : QStringLiteral("is %1, not a bit (true, false, 1, 0 or null)").arg(asWritten(value));
    }
    case Kind::Text: {
        if (value.isNull())
            return {};
        if (!value.isString())
            return QStringLiteral("is %1, not a text (or null)").arg(asWritten(value));
        const QString text = value.toString();
        if (text.contains(QChar(0)))
            return u"holds a NUL character, which no statement can carry"_s;
        // Counted in code points, not in QString's UTF-16 units: a character such as U+1F600 takes
        // two units but counts once.
        const qsizetype length = text.toUcs4().size();
        if (length > shape.length)
            return QStringLiteral("is %1 characters long; the column holds %2").arg(length).arg(shape.length);
        return {};
    }
    }
    return {};
}

// Keys that one object of a well-formed JSON text gives twice, spelled
// alike, with their lines: the JSON reader keeps only the last of them.
QStringList repeatedKeys(const QByteArray &json)
{
    QStringList repeated;
    QList<std::optional<QSet<QByteArray>>> containers; // per open container: its keys, when it is an object
    int line = 1;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '\n')
            ++line;
        else if (c == '{')
            containers.append(QSet<QByteArray>());
        else if (c == '[')
            containers.append(std::nullopt);
        else if ((c == '}' || c == ']') && !containers.isEmpty())
            containers.removeLast();
        // Braces and brackets count only outside texts: from an opening quote the code below moves
        // on to the closing one, so what a text holds never reaches the tests above.
        if (c != '"')
            continue;
        const qsizetype start = ++i;
        // A backslash takes the character after it along, so an escaped quote does not end the
        // text.
        for (; i < json.size() && json[i] != '"'; ++i)
            i += json[i] == '\\' ? 1 : 0;
        const QByteArray text = json.mid(start, i - start);
        // A text is a key when a colon follows it, white space aside; a value or an array's
        // element is followed by a comma or a closing bracket instead.
        qsizetype next = i + 1;
        while (next < json.size() && QByteArrayView(" \t\r\n").contains(json[next]))
            ++next;
        if (next >= json.size() || json[next] != ':' || containers.isEmpty() || !containers.last())
            continue;
        if (containers.last()->contains(text))
            repeated.append(QStringLiteral("the key \"%1\" is given twice in one object (line %2)")
                                .arg(QString::fromUtf8(text))
                                .arg(line));
        containers.last()->insert(text);
    }
    return repeated;
}

// The rule is still unchecked here: a value that is no object becomes an empty one and is labelled
// by its number alone. The index counts from 0, the label from 1.
QString ruleLabel(qsizetype index, const QJsonValue &rule)
{
    const QJsonObject object = rule.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare("ALERT_ID"_L1, Qt::CaseInsensitive) == 0 && it.value().isString())
            return QStringLiteral("rule %1 (\"%2\")").arg(index + 1).arg(it.value().toString().left(40));
    }
    return QStringLiteral("rule %1").arg(index + 1);
}

// Returns the names that passed, in the file's spelling. The list is empty only together with a
// reported problem, since the match columns are required.
QStringList readColumns(const QJsonValue &value, QStringList *problems)
{
    if (!value.isArray()) {
        problems->append(QStringLiteral("\"columns\" is %1, not an array of column names").arg(asWritten(value)));
        return {};
    }
    QStringList columns;
    for (const QJsonValue &column : value.toArray()) {
        if (!column.isString() || !shapeOf(column.toString()))
            problems->append(
                QStringLiteral("\"columns\" names %1, which is no column of the rule table").arg(asWritten(column)));
        else if (columns.contains(column.toString(), Qt::CaseInsensitive))
            problems->append(QStringLiteral("\"columns\" names %1 twice").arg(asWritten(column)));
        else
            columns.append(column.toString());
    }
    for (const QLatin1StringView required : MatchColumns) {
        if (!columns.contains(required, Qt::CaseInsensitive))
            problems->append(QStringLiteral("\"columns\" lacks %1, by which rules are matched").arg(required));
    }
    return columns;
}

void readRule(qsizetype index, const QJsonValue &value, const RuleTable &table, QStringList *problems)
{
    const QString where = ruleLabel(index, value);
    if (!value.isObject()) {
        problems->append(QStringLiteral("%1 is %2, not an object").arg(where, asWritten(value)));
        return;
    }
    const QJsonObject rule = value.toObject();
    QStringList seen;
    for (auto it = rule.begin(); it != rule.end(); ++it) {
        const QString &key = it.key();
        const ColumnShape *shape = shapeOf(key);
        // Keys of a QJsonObject are unique as spelled, so a twin can only be the same name in
        // other letter case, such as "Enabled" beside "ENABLED".
        const auto twin = std::find_if(seen.cbegin(), seen.cend(), [&key](const QString &other) {
            return other.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (!shape)
            problems->append(QStringLiteral("%1 has the field \"%2\", which the rule table lacks").arg(where, key));
        else if (!table.columns.contains(key, Qt::CaseInsensitive))
            problems->append(
                QStringLiteral("%1 has the field \"%2\", which \"columns\" does not list").arg(where, key));
        else if (twin != seen.cend())
            problems->append(QStringLiteral("%1 gives the field %2 twice, as \"%3\" and \"%4\"")
                                 .arg(where, shape->name, *twin, key));
        else if (const QString why = misfit(it.value(), *shape); !why.isEmpty())
            problems->append(QStringLiteral("%1: %2 %3").arg(where, key, why));
        // Noted even when the field has a problem, so that it is not reported as missing below as
        // well.
        seen.append(key);
    }
    for (const QString &column : table.columns) {
        if (!seen.contains(column, Qt::CaseInsensitive))
            problems->append(QStringLiteral("%1 lacks the field %2").arg(where, column));
    }
    if (!table.group)
        return;
    // The database's rules of the group are those whose group is that text;
    // any other would be added anew by every import.
    for (auto it = rule.begin(); it != rule.end(); ++it) {
        // A null is refused as well, since it is not the text that the group's rules carry; letter
        // case makes no difference.
        if (it.key().compare("RuleGroup"_L1, Qt::CaseInsensitive) == 0
            && (!it.value().isString() || it.value().toString().compare(*table.group, Qt::CaseInsensitive) != 0))
            problems->append(QStringLiteral("%1 is of the rule group %2, not of the file's group %3")
                                 .arg(where, asWritten(it.value()), asWritten(*table.group)));
    }
}

// The document's own keys; false when the file is no export at all.
bool readDocument(const QJsonObject &document, RuleTable &table, QStringList *problems)
{
    if (document.value("format"_L1) != RuleFileFormat) {
        problems->append(QStringLiteral("not a file of rules exported by qav-rules (its \"format\" is %1)")
                             .arg(asWritten(document.value("format"_L1))));
        return false;
    }
    const QJsonValue version = document.value("version"_L1);
    // The version must be a JSON number, so the text "1" is refused; as the comparison is made in
    // double, 1.5 is refused too and not cut to 1.
    if (!version.isDouble() || version.toDouble() != RuleFileVersion) {
        problems->append(QStringLiteral("format version %1 is not known (this qav-rules reads version %2)")
                             .arg(asWritten(version))
                             .arg(RuleFileVersion));
        return false;
    }
    // From here on problems are only gathered, so that the rules are still checked against what
    // could be read.
    for (const QString &key : document.keys()) {
        if (std::find(std::begin(DocumentKeys), std::end(DocumentKeys), key) == std::end(DocumentKeys))
            problems->append(QStringLiteral("the file has the key \"%1\", which export does not write").arg(key));
    }
    table.columns = readColumns(document.value("columns"_L1), problems);
    // The group is checked as a RuleGroup value would be, except that null, which fits that
    // column, is refused. When there is a problem table.group stays unset, and the rules are not
    // tested against it.
    if (document.contains("group"_L1)) {
        const QJsonValue group = document.value("group"_L1);
        if (const QString why = misfit(group, *shapeOf(u"RuleGroup"_s)); !why.isEmpty() || !group.isString())
            problems->append(QStringLiteral("\"group\" %1").arg(why.isEmpty() ? u"is null, not a text"_s : why));
        else
            table.group = group.toString();
    }
    return true;
}

} // namespace

// The list must come in empty: the test at the end takes any entry in it for a problem of this
// file.
std::optional<RuleTable> parseRuleFile(const QByteArray &bytes, QStringList *problems)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        // Line and column are counted in bytes. lastIndexOf gives -1 when there is no line break,
        // so offset 4 on the first line is column 5; offset 8 with the last break at 5 is column
        // 3.
        const QByteArray before = bytes.left(parse.offset);
        problems->append(QStringLiteral("not a JSON file: %1 at line %2, column %3")
                             .arg(parse.errorString())
                             .arg(before.count('\n') + 1)
                             .arg(parse.offset - before.lastIndexOf('\n')));
        return std::nullopt;
    }
    if (!document.isObject()) {
        problems->append(u"not a file of rules exported by qav-rules (not a JSON object)"_s);
        return std::nullopt;
    }
    RuleTable table;
    if (!readDocument(document.object(), table, problems))
        return std::nullopt;
    // Searched only after the parser has accepted the text, as the search relies on well-formed
    // JSON. The parsed object cannot serve for it, since it no longer shows that a key was given
    // twice.
    problems->append(repeatedKeys(bytes));
    const QJsonValue rules = document.object().value("rules"_L1);
    if (!rules.isArray()) {
        problems->append(QStringLiteral("\"rules\" is %1, not an array of rules").arg(asWritten(rules)));
        return std::nullopt;
    }
    // Without the columns every field of every rule would be reported.
    const QJsonArray array = rules.toArray();
    // An empty list of columns skips all rules; the result is still nullopt, since readColumns has
    // then reported a problem.
    for (qsizetype i = 0; i < array.size() && !table.columns.isEmpty(); ++i) {
        readRule(i, array[i], table, problems);
        table.rules.append(array[i].toObject());
    }
    if (!problems->isEmpty())
        return std::nullopt;
    return table;
}

} // namespace qavrules
