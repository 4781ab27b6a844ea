// The placeholder replacement of rule criteria. The ID and the login go into a
// criteria text as SQL string literals; whatever they hold, they must stay
// data. Beyond not crashing:
//  - a value affects nothing but its own literal: the text with the real
//    values equals the text with a marker for each value once each marker's
//    literal is swapped for the value's literal;
//  - where the placeholder stands in code (not inside a literal or a
//    bracketed or quoted name, where a rule's author asked for the text as it
//    is), the inserted literal lies inside one string token and the statement
//    has the same tokens, of the same kinds, as with the markers: no value can
//    end a comment, a literal or a statement, or add a token.
#include "FuzzInput.h"

#include "AlertRules.h"
#include "Convert.h"
#include "TsqlDialect.h"

#include <array>

using namespace qav;
using namespace qav::tsql;

namespace {

// Characters that stand for the two values while the positions of the
// inserted literals are found; the criteria never hold them.
constexpr QChar IdMarker = QChar(0xE000);
constexpr QChar LoginMarker = QChar(0xE001);

struct Insertion
{
    qsizetype markerStart = 0; // of the marker's literal in the marker text
    qsizetype realStart = 0;   // of the value's literal in the real text
    qsizetype realLength = 0;
    bool inCode = false;
};

const Token *tokenAt(const QList<Token> &tokens, qsizetype position)
{
    for (const Token &t : tokens) {
        if (position >= t.start && position < t.start + t.length)
            return &t;
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QStringList input = fuzz::pieces(data, size, 3);
    QString criteria = input[0];
    criteria.replace(IdMarker, u'?').replace(LoginMarker, u'?');
    const QString id = input[1];
    const QString login = input[2];

    const QString real = AlertRules::replacePlaceholders(criteria, id, login);
    const QString marked = AlertRules::replacePlaceholders(criteria, QString(IdMarker), QString(LoginMarker));
    const QString idLiteral = convert::sqlLiteral(id);
    const QString loginLiteral = convert::sqlLiteral(login);

    // The real text, built from the marked one: each marker's literal becomes
    // the value's literal, everything between them stays.
    QList<Insertion> insertions;
    QString expected;
    const QList<Token> markedTokens = tokenize(marked);
    qsizetype copied = 0;
    for (qsizetype i = 0; i < marked.size(); ++i) {
        const QChar c = marked[i];
        if (c != IdMarker && c != LoginMarker)
            continue;
        if (i == 0 || i + 1 >= marked.size() || marked[i - 1] != u'\'' || marked[i + 1] != u'\'')
            fuzz::fail("a value goes in as a literal", fuzz::visible(criteria) + QStringLiteral("\n-> ") + fuzz::visible(marked));
        expected += QStringView(marked).mid(copied, i - 1 - copied);
        Insertion insertion;
        insertion.markerStart = i - 1;
        insertion.realStart = expected.size();
        const QString &literal = c == IdMarker ? idLiteral : loginLiteral;
        insertion.realLength = literal.size();
        expected += literal;
        copied = i + 2;
        // In code, the marker's literal is a string token of its own, or part
        // of one when it touches another literal ('a'{id} reads as one
        // literal holding a quote, as SQL Server reads it too).
        const Token *token = tokenAt(markedTokens, i);
        insertion.inCode = token && token->kind == TokenKind::String && token->start <= i - 1
                           && token->start + token->length >= i + 2;
        insertions.append(insertion);
    }
    expected += QStringView(marked).mid(copied);
    if (expected != real)
        fuzz::fail("a value changes nothing but its literal",
                   fuzz::visible(criteria) + QStringLiteral("\nid ") + fuzz::visible(id) + QStringLiteral(", login ") + fuzz::visible(login)
                       + QStringLiteral("\ngot:      ") + fuzz::visible(real) + QStringLiteral("\nexpected: ") + fuzz::visible(expected));

    // Inside a literal or a quoted name the author put the placeholder where
    // its quotes end that literal or name; the statement's shape then depends
    // on the value by design, and only the check above applies. Elsewhere
    // (code and comments) the tokens must not depend on the values.
    for (const Insertion &insertion : insertions) {
        const Token *token = tokenAt(markedTokens, insertion.markerStart + 1);
        if (!insertion.inCode && !(token && token->kind == TokenKind::Comment))
            return 0;
    }
    const QList<Token> realTokens = tokenize(real);
    auto mapped = [&](qsizetype markedPosition) {
        qsizetype shift = 0;
        for (const Insertion &insertion : insertions) {
            if (insertion.markerStart + 3 <= markedPosition)
                shift += insertion.realLength - 3;
        }
        return markedPosition + shift;
    };
    bool same = realTokens.size() == markedTokens.size();
    for (qsizetype k = 0; same && k < realTokens.size(); ++k) {
        const Token &m = markedTokens[k];
        const Token &r = realTokens[k];
        same = m.kind == r.kind && mapped(m.start) == r.start && mapped(m.start + m.length) == r.start + r.length;
    }
    if (!same) {
        QString detail = fuzz::visible(criteria) + QStringLiteral("\nid ") + fuzz::visible(id) + QStringLiteral(", login ") + fuzz::visible(login)
                         + QStringLiteral("\nstatement: ") + fuzz::visible(real);
        for (const Insertion &insertion : insertions) {
            const Token *token = tokenAt(markedTokens, insertion.markerStart + 1);
            if (token && token->kind == TokenKind::Comment)
                detail += QStringLiteral("\na value was put into a comment at %1").arg(insertion.realStart);
        }
        fuzz::fail("no value changes the statement's tokens outside its literal", detail);
    }
    return 0;
}
