#pragma once

#include "data/TsqlDialect.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What the embedded database's rewrite of a T-SQL statement must keep, for
// its tests and its fuzzer: the statement's string literals.
namespace qav::test {

// The string literals of a text, as written.
inline QStringList literals(const QString &text)
{
    QStringList list;
    for (const tsql::Token &t : tsql::tokenize(text)) {
        if (t.kind == tsql::TokenKind::String)
            list.append(text.mid(t.start, t.length));
    }
    return list;
}

// Whether every literal of the statement is in the rewritten text as
// written, in order, and the rewrite added none but dateadd's part (a word in
// quotes: "dateadd(day," is "dateadd('day',").
inline bool keepsLiterals(const QString &statement, const QString &rewritten)
{
    static const QRegularExpression quotedWord(QStringLiteral("^'[^']+'$"));
    const QStringList before = literals(statement);
    qsizetype kept = 0;
    for (const QString &literal : literals(rewritten)) {
        if (kept < before.size() && literal == before[kept])
            ++kept;
        else if (!quotedWord.match(literal).hasMatch())
            return false;
    }
    return kept == before.size();
}

} // namespace qav::test
