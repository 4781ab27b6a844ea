#pragma once

#include "data/SqlValue.h"
#include "data/SqliteStatement.h"

#include <QList>
#include <QStringList>

#include <vector>

namespace qav {

// What a statement's columns are called and which of them hold bit values,
// read once per preparation of the statement.
struct SqliteColumns
{
    QStringList names;
    QList<bool> booleans;
    int preparation = -1; // SQLite's count of re-preparations when it was read; -1 none kept

    // Whether the names and kinds must be read (again) for the statement as
    // it is prepared now.
    bool staleFor(sqlite3_stmt *statement) const;
    // Reads them; the name that SQLite gives an unaliased expression is its
    // text, and a bound value's marker there is given back the literal that a
    // spliced value shows.
    void read(sqlite3_stmt *statement, const SqliteBindings &bindings);
};

// The rows of one result as SQLite gave them, in one buffer: for each cell its
// type, then a number's 8 bytes or a text's length and UTF-8 bytes. Turning
// them into values waits until a row is read. Rows past those that the reader
// takes are only counted.
class SqliteRows final : public StoredRows
{
public:
    explicit SqliteRows(QList<bool> booleans) : m_booleans(std::move(booleans)) {}

    void countRow() { ++m_counted; }
    void append(sqlite3_stmt *statement);

    qsizetype kept() const { return qsizetype(m_starts.size()); }
    qsizetype count() const override { return kept() + m_counted; }
    QList<SqlValue> row(qsizetype index) const override;

private:
    template <typename T>
    void appendRaw(T value);
    template <typename T>
    static T readRaw(const char *&at);

    QList<bool> m_booleans;
    std::vector<char> m_cells;
    std::vector<qsizetype> m_starts;
    qsizetype m_counted = 0;
};

namespace sqlite {

// Steps a statement, whose first step gave `rc`, through its rows into a row
// set; `rc` is left with the code that the stepping ended with. With
// `storeRows` the rows stay stored (SqliteRows), those that `demand` (when
// given) names; the others are counted. Without, each row is converted.
SqlResult takeRows(sqlite3_stmt *statement, int &rc, const SqliteColumns &columns, bool storeRows,
                   const RowDemand *demand);

} // namespace sqlite

} // namespace qav
