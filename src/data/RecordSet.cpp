/*
 * Walks one SqlResult with a cursor, m_row, which stands at the end once it equals the row total.
 * Reads pass requireOpen or requireRow first, so a closed set or a passed end throws before a row
 * is indexed. Values come through currentRow, which hands out plain rows directly and converts a
 * stored row on its first read.
 */
#include "data/RecordSet.h"

#include "platform/Error.h"

namespace qav {

namespace {
const QString Source = QStringLiteral("QAV.RecordSet");
}

// A result that is only a row count has isRowSet false and so gives a closed set.
RecordSet::RecordSet(SqlResult rows) : m_open(rows.isRowSet), m_result(std::move(rows))
{
}

void RecordSet::requireOpen() const
{
    if (!m_open)
        throw Error(errors::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."),
                    Source);
}

void RecordSet::requireRow() const
{
    requireOpen();
    if (m_row >= m_result.rowTotal())
        throw Error(errors::NoCurrentRecord,
                    QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                   "Requested operation requires a current record."),
                    Source);
}

bool RecordSet::eof() const
{
    requireOpen();
    return m_row >= m_result.rowTotal();
}

void RecordSet::moveFirst()
{
    requireOpen();
    // On an empty set requireRow finds 0 >= 0 and throws NoCurrentRecord.
    if (m_result.rowTotal() == 0)
        requireRow();
    m_row = 0;
}

void RecordSet::moveNext()
{
    // From the last of three rows m_row goes from 2 to 3, which is eof; one more call throws.
    requireRow();
    ++m_row;
}

int RecordSet::rowCount() const
{
    requireOpen();
    return int(m_result.rowTotal());
}

int RecordSet::columnCount() const
{
    requireOpen();
    return int(m_result.columns.size());
}

QString RecordSet::columnName(int column) const
{
    requireOpen();
    if (column < 0 || column >= m_result.columns.size())
        throw Error(
            errors::ItemNotFound,
            QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."),
            Source);
    return m_result.columns.at(column);
}

const SqlValue &RecordSet::value(int column) const
{
    requireOpen();
    // Checked before the row, so a bad position gives ItemNotFound even at the end.
    if (column < 0 || column >= m_result.columns.size())
        (void)columnName(column); // throws
    requireRow();
    return currentRow().at(column);
}

const QList<SqlValue> &RecordSet::currentRow() const
{
    if (!m_result.storedRows)
        return m_result.rows.at(m_row);
    // m_convertedRow starts at -1, so the first read converts. The reference returned is to this
    // one buffer: reading another stored row overwrites what earlier callers still hold.
    if (m_convertedRow != m_row) {
        m_converted = m_result.storedRows->row(m_row);
        m_convertedRow = m_row;
    }
    return m_converted;
}

int RecordSet::columnIndex(QStringView name) const
{
    requireOpen();
    for (int i = 0; i < m_result.columns.size(); ++i) {
        if (QStringView(m_result.columns.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const SqlValue &RecordSet::value(const QString &name) const
{
    if (const int i = columnIndex(name); i >= 0)
        return value(i);
    throw Error(
        errors::ItemNotFound,
        QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."),
        Source);
}

void RecordSet::close()
{
    // A second close throws ObjectClosed.
    requireOpen();
    m_open = false;
}

} // namespace qav
