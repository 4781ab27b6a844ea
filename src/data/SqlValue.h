#pragma once

#include "generated/qavcore_export.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qav {

// One column value as the database client hands it over. NULL, whole numbers,
// decimals, bit values and texts are told apart, so that the callers can
// convert them the way the system always has (see Convert.h).
class QAVCORE_EXPORT SqlValue
{
public:
    enum class Type { Null, Integer, Decimal, Boolean, Text };

    SqlValue() = default; // NULL
    static SqlValue null() { return {}; }
    static SqlValue integer(qint64 value);
    static SqlValue decimal(double value);
    static SqlValue boolean(bool value);
    static SqlValue text(QString value);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    qint64 integerValue() const { return m_integer; }
    double decimalValue() const { return m_decimal; }
    bool booleanValue() const { return m_integer != 0; }
    const QString &textValue() const { return m_text; }

    // The ordinary text form: whole numbers in decimal digits, decimals with up
    // to 15 significant digits, bit values as "True" or "False", NULL as an
    // empty text (callers that must fail on NULL use Convert.h).
    QString toDisplayText() const;

    bool operator==(const SqlValue &other) const;

private:
    Type m_type = Type::Null;
    qint64 m_integer = 0;
    double m_decimal = 0;
    QString m_text;
};

// Rows fetched whole but kept as the database gave them, each converted to
// values only when it is read: a reader that passes over most rows pays for
// the conversion of those it reads.
class QAVCORE_EXPORT StoredRows
{
public:
    virtual ~StoredRows();
    virtual qsizetype count() const = 0;
    virtual QList<SqlValue> row(qsizetype index) const = 0;
};

// The rows of a row set that a reader takes: it reads the rows in order until
// it has `wanted` rows for which `takes` holds (every row, without `takes`),
// and only counts the others. A backend may then keep only those rows and pass
// over the values of the rest; the row count stays whole.
struct RowDemand
{
    qsizetype wanted = -1; // -1: every row may be read
    std::function<bool(const QStringList &columns, const QList<SqlValue> &row)> takes;
};

// One result of a statement, in the order the server produces them: a row set
// (possibly without rows), or the row count of an insert, update or delete.
struct QAVCORE_EXPORT SqlResult
{
    bool isRowSet = false;
    QStringList columns;                          // row sets only
    QList<QList<SqlValue>> rows;                  // row sets only, fetched whole
    std::shared_ptr<const StoredRows> storedRows; // in place of `rows`, where a backend keeps them so
    qint64 rowsAffected = -1;                     // row counts only

    qsizetype rowTotal() const { return storedRows ? storedRows->count() : rows.size(); }

    static SqlResult rowSet(QStringList columns, QList<QList<SqlValue>> rows = {});
    static SqlResult rowCount(qint64 count);
};

} // namespace qav
