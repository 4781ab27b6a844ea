// The import's reader of rule files (apps/qav-rules/tools/RuleFile.h). Any
// bytes are refused with a reason or accepted as rules that the rule table
// can hold: every column of the file once per rule, texts without NUL and
// within their columns, names and groups as texts or null. What it accepts,
// written again by export, is accepted again with the same rules.
#include "FuzzInput.h"

#include "qav-rules/tools/RuleFile.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The value of a column, its name in any letter case; each rule gives it once.
QJsonValue fieldOf(const QJsonObject &rule, const QString &column, const QByteArray &input)
{
    QJsonValue found = QJsonValue::Undefined;
    for (auto it = rule.begin(); it != rule.end(); ++it) {
        if (it.key().compare(column, Qt::CaseInsensitive) != 0)
            continue;
        if (!found.isUndefined())
            fuzz::fail("each column once per rule", QString::fromLatin1(input.toPercentEncoding()));
        found = it.value();
    }
    return found;
}

void checkRule(const QJsonObject &rule, const qavrules::RuleTable &table, const QByteArray &input)
{
    const QString detail = QString::fromLatin1(input.toPercentEncoding());
    if (rule.size() != table.columns.size())
        fuzz::fail("a rule gives the file's columns and no other field", detail);
    for (const QString &column : table.columns) {
        const QJsonValue value = fieldOf(rule, column, input);
        if (value.isUndefined())
            fuzz::fail("a rule gives every column of the file", detail);
        if (value.isString() && value.toString().contains(QChar(0)))
            fuzz::fail("no NUL in a text", detail);
        const bool matching = column.compare(QLatin1StringView("ALERT_ID"), Qt::CaseInsensitive) == 0
                              || column.compare(QLatin1StringView("RuleGroup"), Qt::CaseInsensitive) == 0;
        if (matching && !(value.isString() || value.isNull()))
            fuzz::fail("names and groups are texts or null", detail);
        if (matching && value.toString().toUcs4().size() > 20)
            fuzz::fail("names and groups fit their columns", detail);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList problems;
    const std::optional<qavrules::RuleTable> table = qavrules::parseRuleFile(input, &problems);
    if (!table) {
        if (problems.isEmpty())
            fuzz::fail("a refused file has a reason", QString::fromLatin1(input.toPercentEncoding()));
        return 0;
    }
    if (!problems.isEmpty())
        fuzz::fail("an accepted file has no problem", problems.join(u'\n'));
    for (const QJsonObject &rule : table->rules)
        checkRule(rule, *table, input);

    QStringList again;
    const std::optional<qavrules::RuleTable> reread = qavrules::parseRuleFile(qavrules::exportJson(*table), &again);
    if (!reread || reread->rules != table->rules || reread->columns != table->columns || reread->group != table->group)
        fuzz::fail("an accepted file, exported again, reads the same", again.join(u'\n'));
    return 0;
}
