#pragma once

#include "data/SqliteRows.h"
#include "data/SqliteStatement.h"
#include "data/TsqlDialect.h"

#include <QString>

#include <unordered_map>
#include <vector>

namespace qav {

// One statement of a text as the T-SQL layer read it: what it is, its SQLite
// spelling and facts, and its prepared statement, with the names of its
// columns, when the spelling is one statement.
struct SqliteCommand
{
    tsql::Command command;
    QString sql;
    tsql::StatementFacts facts;
    SqliteStatement prepared;
    SqliteColumns columns;
};

// The texts that ran before on one connection, read and prepared: a text that
// comes again (every rule on every record, its values bound) skips the T-SQL
// layer and SQLite's preparing. Keyed by the exact text handed to the
// connection: a rule whose text changed is a different key, and the cache
// lives and dies with the connection to one file. SQLite prepares a kept
// statement again by itself when the schema changed under it. The text used
// longest ago makes room for a new one.
class SqliteTextCache
{
public:
    // The commands of a kept text, in use until release(); null when the text
    // is not kept or is in use already: a text that runs inside itself (a
    // procedure calling itself) is read anew for the inner run.
    std::vector<SqliteCommand> *use(const QString &text);
    void release(const QString &text);
    // Keeps a text read anew, unless it holds many statements (an install
    // script, which runs once) or every kept text is in use.
    void keep(const QString &text, std::vector<SqliteCommand> &&commands);
    // Keeps at least this many texts, so that a caller running that many
    // texts in turn finds each one prepared.
    void reserve(int count);
    void clear() { m_texts.clear(); }

private:
    struct Entry
    {
        std::vector<SqliteCommand> commands;
        quint64 lastUse = 0;
        bool inUse = false;
    };

    static constexpr std::size_t DefaultCapacity = 64;
    static constexpr std::size_t MaxCommands = 16; // texts of more run once
    std::unordered_map<QString, Entry> m_texts;
    std::size_t m_capacity = DefaultCapacity;
    quint64 m_uses = 0;
};

} // namespace qav
