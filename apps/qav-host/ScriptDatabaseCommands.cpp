// Script commands for fixture databases: made in the work directory, filled
// and read with statements.

#include "qav-host/ScriptCommands.h"
#include "qav-host/ScriptRunner.h"

#include "data/EmbeddedDatabase.h"
#include "data/SqliteBackend.h"
#include "platform/Error.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

namespace {

// The switch has no default: a value whose type has no case here reaches the last return, and a
// default-constructed QJsonValue is JSON null as well.
QJsonValue jsonValue(const qav::SqlValue &value)
{
    switch (value.type()) {
    case qav::SqlValue::Type::Null: return QJsonValue(QJsonValue::Null);
    case qav::SqlValue::Type::Integer: return value.integerValue();
    case qav::SqlValue::Type::Decimal: return value.decimalValue();
    case qav::SqlValue::Type::Boolean: return value.booleanValue();
    case qav::SqlValue::Type::Text: return value.textValue();
    }
    return {};
}

// A statement without a row set becomes just its count, such as {"rowCount": 3}. A row set keeps
// each row as an array in column order, so SELECT 1 AS n gives {"columns": ["n"], "rows": [[1]]},
// and two columns of the same name both survive.
QJsonObject resultJson(const qav::SqlResult &result)
{
    if (!result.isRowSet)
        return {{u"rowCount"_s, result.rowsAffected}};
    QJsonArray rows;
    for (const QList<qav::SqlValue> &row : result.rows) {
        QJsonArray values;
        for (const qav::SqlValue &value : row)
            values.append(jsonValue(value));
        rows.append(values);
    }
    return {{u"columns"_s, QJsonArray::fromStringList(result.columns)}, {u"rows"_s, rows}};
}

// No return follows the catch because ScriptRunner::fail ends the process. An unknown name stops
// there too, through databasePath, before any statement runs.
QList<qav::SqlResult> runStatement(ScriptRunner &runner, const QString &name, const QString &statement)
{
    try {
        return qav::embedded::runStatement(runner.databasePath(name), statement);
    } catch (const qav::Error &e) {
        runner.fail(QStringLiteral("SQL on '%1' failed: %2").arg(name, e.description()));
    }
}

// database NAME [installed|empty]
void makeDatabase(ScriptRunner &runner, const QStringList &a)
{
    const QString kind = a.value(1, QStringLiteral("installed"));
    if (kind != u"installed" && kind != u"empty")
        runner.fail(QStringLiteral("a database is 'installed' or 'empty', not '%1'").arg(kind));
    const QString path = QDir(runner.workDirectory()).filePath(a[0] + QStringLiteral(".db"));
    try {
        if (kind == u"installed")
            qav::embedded::createDatabase(path);
        else
            qav::SqliteBackend::createDatabaseFile(path);
    } catch (const qav::Error &e) {
        runner.fail(QStringLiteral("cannot make database '%1': %2").arg(a[0], e.description()));
    }
    // Registered only once the file is made; from here on databasePath finds it and ${NAME}
    // expands to its path. For a database called TMP, ${TMP} still means the work directory.
    runner.addDatabase(a[0], path);
}

// sql NAME STATEMENTS...
void runSql(ScriptRunner &runner, const QStringList &a)
{
    runStatement(runner, a[0], a[1]);
}

// query NAME STATEMENTS...: the results go into the trace.
void query(ScriptRunner &runner, const QStringList &a)
{
    QJsonArray results;
    for (const qav::SqlResult &result : runStatement(runner, a[0], a[1]))
        results.append(resultJson(result));
    runner.host().trace().write({{u"event"_s, u"Query"_s}, {u"database"_s, a[0]}, {u"results"_s, results}});
}

// The numbers are the fewest and the most arguments. For RestOfLine, execute splits off the
// minimum as words and then appends the remainder even when it is empty, so runSql and query can
// read a[1] although their minimum is 1.
constexpr ScriptCommand Commands[] = {
    {"database", 1, 2, ScriptCommand::Words, makeDatabase},
    {"sql", 1, 2, ScriptCommand::RestOfLine, runSql},
    {"query", 1, 2, ScriptCommand::RestOfLine, query},
};

} // namespace

ScriptCommandTable databaseCommands()
{
    return Commands;
}

} // namespace qavhost
