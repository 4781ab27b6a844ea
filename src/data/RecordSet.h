#pragma once

#include "data/SqlValue.h"
#include "generated/qavcore_export.h"

namespace qav {

// A client-side, forward-only result set: every row is fetched when it is
// opened, so its row count is known at once. A default-constructed result set
// is in the closed state, which is what a failed or row-less statement gives.
// Reading a closed result set, or a row at its end, throws Error.
class QAVCORE_EXPORT RecordSet
{
public:
    RecordSet() = default;
    explicit RecordSet(SqlResult rows);

    bool isOpen() const { return m_open; }
    bool eof() const;
    void moveFirst();
    void moveNext();
    int rowCount() const;
    int columnCount() const;
    QString columnName(int column) const;

    // A column of the current row by 0-based position, or by name compared
    // without regard to letter case (the first column of that name).
    const SqlValue &value(int column) const;
    const SqlValue &value(const QString &name) const;
    // The position of the first column of that name (any letter case), -1
    // when there is none; for readers that look a column up once per result.
    int columnIndex(QStringView name) const;

    void close();

private:
    void requireOpen() const;
    void requireRow() const;

    const QList<SqlValue> &currentRow() const;

    bool m_open = false;
    SqlResult m_result;
    int m_row = 0;
    // The current row, converted, when the result keeps its rows stored.
    mutable QList<SqlValue> m_converted;
    mutable int m_convertedRow = -1;
};

} // namespace qav
