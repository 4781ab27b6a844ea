#pragma once

#include "data/SqlValue.h"

#include <QList>
#include <QPair>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace qav {

// Named values bound to the parameters of a statement, names compared without
// regard to case: the bound values of a caller ("@qav_bound_1"), and the
// arguments of a stored procedure ("@id").
using SqliteBindings = QList<QPair<QString, SqlValue>>;

// The one owner of a prepared statement: it is finalized when its owner goes.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;

    // Prepares the first statement of `bytes` of UTF-8 text in place of the
    // one held; returns SQLite's result code. Blanks or comments alone leave
    // no statement.
    int prepare(sqlite3 *db, const char *sql, int bytes, const char **tail = nullptr);
    // Binds each value to the parameter of its name; a parameter that nobody
    // passed stays NULL, as SQLite leaves it. Returns SQLite's result code.
    int bind(const SqliteBindings &bindings);
    // Makes the statement ready to run again, its bindings cleared.
    void reset();

    sqlite3_stmt *get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    sqlite3_stmt *m_statement = nullptr;
};

namespace sqlite {

const SqlValue *findBinding(const SqliteBindings &bindings, const QString &name);

// A text column of the current row, as SQLite hands over its bytes.
QString columnText(sqlite3_stmt *statement, int column);

} // namespace sqlite

} // namespace qav
