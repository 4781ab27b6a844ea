/*
 * Builds values and results through factories, each setting a type or kind and the fields that go
 * with it while the rest keep their defaults. Equality relies on this, since it compares the type
 * and every field.
 */
#include "data/SqlValue.h"

namespace qav {

StoredRows::~StoredRows() = default;

SqlValue SqlValue::integer(qint64 value)
{
    SqlValue v;
    v.m_type = Type::Integer;
    v.m_integer = value;
    return v;
}

SqlValue SqlValue::decimal(double value)
{
    SqlValue v;
    v.m_type = Type::Decimal;
    v.m_decimal = value;
    return v;
}

SqlValue SqlValue::boolean(bool value)
{
    SqlValue v;
    v.m_type = Type::Boolean;
    // Shares m_integer with whole numbers; only m_type keeps True and 1 unequal.
    v.m_integer = value ? 1 : 0;
    return v;
}

SqlValue SqlValue::text(QString value)
{
    SqlValue v;
    v.m_type = Type::Text;
    v.m_text = std::move(value);
    return v;
}

QString SqlValue::toDisplayText() const
{
    switch (m_type) {
    case Type::Null: return {};
    case Type::Integer: return QString::number(m_integer);
    // Fifteen digits hide binary rounding: 0.1 + 0.2 shows as 0.3. The upper case turns 1e+20 into
    // 1E+20.
    case Type::Decimal: return QString::number(m_decimal, 'g', 15).toUpper();
    case Type::Boolean: return m_integer ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Text: return m_text;
    }
    return {};
}

bool SqlValue::operator==(const SqlValue &other) const
{
    return m_type == other.m_type && m_integer == other.m_integer && m_decimal == other.m_decimal
           && m_text == other.m_text;
}

SqlResult SqlResult::rowSet(QStringList columns, QList<QList<SqlValue>> rows)
{
    SqlResult r;
    r.isRowSet = true;
    r.columns = std::move(columns);
    r.rows = std::move(rows);
    return r;
}

SqlResult SqlResult::rowCount(qint64 count)
{
    SqlResult r;
    // isRowSet stays false, which tells a count from a row set without rows.
    r.rowsAffected = count;
    return r;
}

} // namespace qav
