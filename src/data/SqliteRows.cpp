/*
 * Turns a statement that is being stepped into a row set in one of two ways: takeRows converts
 * each row at once, or packs the raw cells into a SqliteRows buffer that row() decodes on request.
 * SqliteColumns supplies the names and bit flags for both ways, so it must fit the statement's
 * current preparation before rows are taken. append and row must agree on the cell layout, because
 * the buffer records where rows start but not where cells do.
 */
#include "data/SqliteRows.h"

#include "data/SqliteError.h"
#include "data/TsqlDialect.h"
#include "platform/SqlText.h"
#include "platform/Utf8Text.h"

#include <sqlite3.h>

#include <cstring>

namespace qav {

namespace {

bool isBooleanDeclaration(const char *declared)
{
    // SQLite reports no declared type for an expression, so a computed 0 or 1 stays an integer.
    if (!declared)
        return false;
    const QByteArray type = QByteArray(declared).trimmed().toLower();
    return type == "bit" || type == "boolean";
}

QString restoreMarkers(const QString &name, const SqliteBindings &bindings)
{
    const QLatin1StringView prefix = sql::BoundMarkerPrefix;
    if (!name.contains(prefix, Qt::CaseInsensitive))
        return name;
    // `copied` marks how far `name` has been carried over. Writing M for the prefix, lower(M1)
    // with O'Hara bound to M1 gives at = 6 and end = 8, and the result is lower('O''Hara').
    QString restored;
    qsizetype copied = 0;
    for (qsizetype at = name.indexOf(prefix, 0, Qt::CaseInsensitive); at >= 0;
         at = name.indexOf(prefix, at + 1, Qt::CaseInsensitive)) {
        qsizetype end = at + prefix.size();
        // Takes the whole number, so that marker 12 is not read as marker 1 followed by a 2.
        while (end < name.size() && name[end].isDigit())
            ++end;
        const SqlValue *value = sqlite::findBinding(bindings, name.mid(at, end - at));
        // An unknown marker or a value that is not text stays as written: `copied` does not move,
        // so a later copy takes it along.
        if (!value || value->type() != SqlValue::Type::Text)
            continue;
        restored += QStringView(name).mid(copied, at - copied);
        restored += u'\'' + QString(value->textValue()).replace(u'\'', QStringLiteral("''")) + u'\'';
        copied = end;
    }
    restored += QStringView(name).mid(copied);
    return restored;
}

SqlValue numberValue(qint64 number, bool boolean)
{
    // In a bit column a nonzero number such as 2 or -1 reads as true.
    return boolean ? SqlValue::boolean(number != 0) : SqlValue::integer(number);
}

// The values of the current row, each converted now.
QList<SqlValue> convertedRow(sqlite3_stmt *statement, const QList<bool> &booleans)
{
    const int columns = int(booleans.size());
    QList<SqlValue> row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        // The type is asked for each cell, since one SQLite column can hold different types from
        // row to row.
        switch (sqlite3_column_type(statement, c)) {
        case SQLITE_NULL: row.append(SqlValue::null()); break;
        case SQLITE_INTEGER: row.append(numberValue(sqlite3_column_int64(statement, c), booleans[c])); break;
        case SQLITE_FLOAT: row.append(SqlValue::decimal(sqlite3_column_double(statement, c))); break;
        default: row.append(SqlValue::text(sqlite::columnText(statement, c))); break; // TEXT and BLOB
        }
    }
    return row;
}

} // namespace

bool SqliteColumns::staleFor(sqlite3_stmt *statement) const
{
    // SQLite prepares a statement again by itself, for example after a schema change, and this
    // counter then moves on. The last argument, 0, reads the counter without resetting it.
    return preparation < 0 || preparation != sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0)
           || names.size() != sqlite3_column_count(statement);
}

void SqliteColumns::read(sqlite3_stmt *statement, const SqliteBindings &bindings)
{
    const int count = sqlite3_column_count(statement);
    names.clear();
    booleans.clear();
    names.reserve(count);
    booleans.reserve(count);
    bool named = false; // a name holds a bound value
    for (int c = 0; c < count; ++c) {
        const QString name = tsql::restoreColumnName(QString::fromUtf8(sqlite3_column_name(statement, c)));
        QString restored = restoreMarkers(name, bindings);
        named = named || restored != name;
        names.append(std::move(restored));
        booleans.append(isBooleanDeclaration(sqlite3_column_decltype(statement, c)));
    }
    // A name that shows a bound value is right for this execution only, so -1 forces a new read
    // before the next one.
    preparation = named ? -1 : sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
}

void SqliteRows::append(sqlite3_stmt *statement)
{
    // Texts make rows differ in length, so each start is noted. An integer and the text "ab" take
    // 1 + 8 and 1 + 4 + 2 bytes, which puts the row after a first such row at 16.
    m_starts.push_back(m_cells.size());
    const int columns = int(m_booleans.size());
    for (int c = 0; c < columns; ++c) {
        const int type = sqlite3_column_type(statement, c);
        m_cells.push_back(char(type));
        switch (type) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: appendRaw(sqlite3_column_int64(statement, c)); break;
        case SQLITE_FLOAT: appendRaw(sqlite3_column_double(statement, c)); break;
        default: { // TEXT and BLOB, read as text
            // The text must be fetched before its length: this call converts the cell to UTF-8,
            // and the byte count then refers to that form.
            const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
            const qint32 bytes = sqlite3_column_bytes(statement, c);
            appendRaw(bytes);
            m_cells.insert(m_cells.end(), data, data + bytes);
            break;
        }
        }
    }
}

QList<SqlValue> SqliteRows::row(qsizetype index) const
{
    // count() includes rows that were only counted, so an index below it can still fail: with 100
    // rows kept and 50 counted, index 120 throws.
    if (index >= kept())
        throw sqlite::error(errors::NoCurrentRecord,
                            QStringLiteral("Only the first %1 rows of the result were kept.").arg(kept()));
    const char *at = m_cells.data() + m_starts[size_t(index)];
    const int columns = int(m_booleans.size());
    QList<SqlValue> values;
    values.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        // Each case must move `at` past exactly what append wrote for the type, or all later cells
        // of the row are misread.
        const int type = *at++;
        switch (type) {
        case SQLITE_NULL: values.append(SqlValue::null()); break;
        case SQLITE_INTEGER: values.append(numberValue(readRaw<qint64>(at), m_booleans[c])); break;
        case SQLITE_FLOAT: values.append(SqlValue::decimal(readRaw<double>(at))); break;
        default: {
            const auto bytes = readRaw<qint32>(at);
            values.append(SqlValue::text(text::fromUtf8Exact(at, bytes)));
            at += bytes;
            break;
        }
        }
    }
    return values;
}

template <typename T>
void SqliteRows::appendRaw(T value)
{
    // The argument's type sets the width, 4 bytes for a qint32 length and 8 for a number, and
    // readRaw must be asked for the same width.
    const auto *bytes = reinterpret_cast<const char *>(&value);
    m_cells.insert(m_cells.end(), bytes, bytes + sizeof value);
}

template <typename T>
T SqliteRows::readRaw(const char *&at)
{
    T value;
    // Copied rather than dereferenced, because a value behind a one-byte type is seldom aligned.
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

namespace sqlite {

namespace {

SqlResult storedRowSet(sqlite3_stmt *statement, int &rc, const SqliteColumns &columns, const RowDemand *demand)
{
    auto stored = std::make_shared<SqliteRows>(columns.booleans);
    // Rows are kept until the reader has all it takes. Fewer rows than it
    // wants cannot be enough, so rows are judged only from then on.
    qsizetype judged = 0;
    qsizetype taken = 0;
    // `judged` and `taken` last across calls, so each kept row is judged at most once. With 2
    // wanted and the second row refused, a third is kept; if that one is taken, the fourth is only
    // counted.
    auto enoughKept = [&] {
        if (!demand || stored->kept() < demand->wanted)
            return false;
        for (; judged < stored->kept(); ++judged) {
            if (!demand->takes || demand->takes(columns.names, stored->row(judged)))
                ++taken;
        }
        return taken >= demand->wanted;
    };
    // The first row is already waiting when `rc` comes in, so it is handled before the next step.
    // An error ends the loop just as the last row does, so the caller must look at `rc`.
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement)) {
        if (enoughKept())
            stored->countRow();
        else
            stored->append(statement);
    }
    SqlResult result = SqlResult::rowSet(columns.names);
    result.storedRows = std::move(stored);
    return result;
}

} // namespace

SqlResult takeRows(sqlite3_stmt *statement, int &rc, const SqliteColumns &columns, bool storeRows,
                   const RowDemand *demand)
{
    if (storeRows)
        return storedRowSet(statement, rc, columns, demand);
    // `demand` has no effect on this path: every row is converted and returned.
    QList<QList<SqlValue>> rows;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement))
        rows.append(convertedRow(statement, columns.booleans));
    return SqlResult::rowSet(columns.names, std::move(rows));
}

} // namespace sqlite

} // namespace qav
