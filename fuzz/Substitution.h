#pragma once

#include "FuzzInput.h"
#include "platform/SqlText.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <span>

// The property that the criteria and the action fuzzers share: a value put
// into a statement stays data. The statement is built twice, once with the
// real values and once with a marker character for each value (a character
// that the text never holds and that needs no escaping). Then
//  - the real statement is the marked one with each marker swapped for its
//    value as the token around the marker takes it: quotes doubled inside a
//    literal, the name's closing quote doubled inside a quoted name; a marker
//    stands nowhere else (a placeholder in a comment stays as written, one in
//    code becomes a literal of its own);
//  - both statements have the same tokens, of the same kinds, the real ones
//    wider by what each value added: no value ends a comment, a literal, a
//    name or the statement, or adds a token.
namespace fuzz {

struct Marked
{
    QChar marker;
    QString value;
};

inline QString doubled(QString text, QChar quote)
{
    return text.replace(quote, QString(2, quote));
}

// Where the token around a marker was opened; the marked statement holds no
// marker outside a literal or a quoted name.
inline QChar closingQuote(QStringView token)
{
    const QChar open = token.isEmpty() ? QChar() : token[0];
    return open == u'[' ? QChar(u']') : open;
}

// `literalInNames`: the value goes into a quoted name as an SQL literal
// (rule criteria) rather than as it is (actions).
inline void checkSubstitution(const QString &text, qav::sql::Dialect dialect, const QString &marked,
                              const QString &real, std::span<const Marked> values, bool literalInNames)
{
    using qav::sql::TokenKind;
    const QString dialectName
        = dialect == qav::sql::Dialect::SqlServer ? QStringLiteral("SQL Server") : QStringLiteral("SQLite");
    auto describe = [&] {
        QString detail = dialectName + QStringLiteral(": ") + visible(text);
        for (const Marked &m : values)
            detail += QStringLiteral("\nvalue ") + visible(m.value);
        return detail + QStringLiteral("\nstatement: ") + visible(real);
    };

    const QList<qav::sql::Token> markedTokens = qav::sql::tokenize(marked, dialect);
    QString expected;
    QList<qsizetype> growth(marked.size() + 1, 0); // what the values added before each position
    qsizetype added = 0;
    for (const qav::sql::Token &t : markedTokens) {
        const QStringView token = QStringView(marked).mid(t.start, t.length);
        for (qsizetype i = 0; i < token.size(); ++i) {
            growth[t.start + i] = added;
            const auto value
                = std::find_if(values.begin(), values.end(), [&](const Marked &m) { return m.marker == token[i]; });
            if (value == values.end()) {
                expected += token[i];
                continue;
            }
            QString escaped;
            if (t.kind == TokenKind::String)
                escaped = doubled(value->value, u'\'');
            else if (t.kind == TokenKind::QuotedIdentifier)
                escaped = doubled(literalInNames ? doubled(value->value, u'\'') : value->value, closingQuote(token));
            else
                fail("a value goes in as a literal or inside a literal or name", describe());
            expected += escaped;
            added += escaped.size() - 1;
        }
    }
    growth[marked.size()] = added;
    if (expected != real)
        fail("a value changes nothing but its own place",
             describe() + QStringLiteral("\nexpected:  ") + visible(expected));

    const QList<qav::sql::Token> realTokens = qav::sql::tokenize(real, dialect);
    bool same = realTokens.size() == markedTokens.size();
    for (qsizetype k = 0; same && k < realTokens.size(); ++k) {
        const qav::sql::Token &m = markedTokens[k];
        const qav::sql::Token &r = realTokens[k];
        const qsizetype end = m.start + m.length;
        same = m.kind == r.kind && m.start + growth[m.start] == r.start && end + growth[end] == r.start + r.length;
    }
    if (!same)
        fail("no value changes the statement's tokens", describe() + QStringLiteral("\nmarked:    ") + visible(marked));
}

} // namespace fuzz
