/*
 * Carries one SQLite statement from prepare() through bind() to reset(), which readies it for
 * another run. bind() finds values by name through findBinding(), and columnText() reads from the
 * current row. Finalizing a null handle does nothing, so empty and moved-from objects need no
 * special case.
 */
#include "data/SqliteStatement.h"

#include "platform/Utf8Text.h"

#include <sqlite3.h>

#include <utility>

namespace qav {

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    // The old statement passes to `other`, whose destructor finalizes it.
    std::swap(m_statement, other.m_statement);
    return *this;
}

int SqliteStatement::prepare(sqlite3 *db, const char *sql, int bytes, const char **tail)
{
    sqlite3_finalize(std::exchange(m_statement, nullptr));
    return sqlite3_prepare_v2(db, sql, bytes, &m_statement, tail);
}

int SqliteStatement::bind(const SqliteBindings &bindings)
{
    const int count = sqlite3_bind_parameter_count(m_statement);
    for (int i = 1; i <= count; ++i) {
        const char *name = sqlite3_bind_parameter_name(m_statement, i);
        if (!name)
            continue;
        // The name keeps its prefix: "@id" matches "@ID" but not "id".
        const SqlValue *value = sqlite::findBinding(bindings, QString::fromUtf8(name));
        if (!value)
            continue;
        int rc = SQLITE_OK;
        switch (value->type()) {
        case SqlValue::Type::Null: rc = sqlite3_bind_null(m_statement, i); break;
        case SqlValue::Type::Integer:
        case SqlValue::Type::Boolean: rc = sqlite3_bind_int64(m_statement, i, value->integerValue()); break;
        case SqlValue::Type::Decimal: rc = sqlite3_bind_double(m_statement, i, value->decimalValue()); break;
        case SqlValue::Type::Text: {
            const QByteArray utf8 = value->textValue().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes now, since `utf8` is gone before the
            // statement runs.
            rc = sqlite3_bind_text64(m_statement, i, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

void SqliteStatement::reset()
{
    // Resetting alone keeps the old values, and a parameter missing from the next bind() would run
    // with them.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

namespace sqlite {

const SqlValue *findBinding(const SqliteBindings &bindings, const QString &name)
{
    for (const auto &b : bindings) {
        if (b.first.compare(name, Qt::CaseInsensitive) == 0)
            return &b.second;
    }
    return nullptr;
}

QString columnText(sqlite3_stmt *statement, int column)
{
    // Must come before the byte count: this call may convert the value to UTF-8, which changes its
    // length.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text::fromUtf8Exact(data, sqlite3_column_bytes(statement, column));
}

} // namespace sqlite

} // namespace qav
