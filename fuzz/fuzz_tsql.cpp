// The T-SQL layer of the embedded backend: splitting a script into
// statements, recognising the statements it runs itself, and spelling the
// others for SQLite. Beyond not crashing or hanging:
//  - a rewrite keeps every string literal exactly (same literals, same order;
//    it adds one only for the part of a dateadd),
//  - a rewrite keeps the statement's first word,
//  - rewriting a rewritten statement changes nothing,
//  - the tokens cover the text without gaps or overlaps.
#include "FuzzInput.h"

#include "data/TsqlDialect.h"
#include "platform/Error.h"
#include "support/RewriteLiterals.h"

using namespace qav::tsql;
using qav::test::keepsLiterals;
using qav::test::literals;

namespace {

void checkCoverage(const QString &text, const QList<Token> &tokens)
{
    qsizetype at = 0;
    for (const Token &t : tokens) {
        if (t.start != at || t.length <= 0)
            fuzz::fail("tokens cover the text in order", fuzz::visible(text));
        at += t.length;
    }
    if (at != text.size())
        fuzz::fail("tokens cover the whole text", fuzz::visible(text));
}

void checkRewrite(const QString &statement)
{
    checkCoverage(statement, tokenize(statement));
    const QString once = rewriteStatement(statement);
    checkCoverage(once, tokenize(once));
    const QString twice = rewriteStatement(once);
    if (twice != once)
        fuzz::fail("rewriting twice gives the same text", fuzz::visible(statement) + QStringLiteral("\nonce:  ")
                                                              + fuzz::visible(once) + QStringLiteral("\ntwice: ")
                                                              + fuzz::visible(twice));
    if (!keepsLiterals(statement, once))
        fuzz::fail("a rewrite keeps every string literal",
                   fuzz::visible(statement) + QStringLiteral("\nrewritten: ") + fuzz::visible(once)
                       + QStringLiteral("\nbefore: ") + literals(statement).join(QStringLiteral(" | "))
                       + QStringLiteral("\nafter:  ") + literals(once).join(QStringLiteral(" | ")));
    if (firstWord(once) != firstWord(statement))
        fuzz::fail("a rewrite keeps the first word", fuzz::visible(statement) + QStringLiteral("\nrewritten: ")
                                                         + fuzz::visible(once) + QStringLiteral("\nfirst word before: ")
                                                         + firstWord(statement) + QStringLiteral(", after: ")
                                                         + firstWord(once));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = fuzz::pieces(data, size, 1).first();
    checkRewrite(text);
    for (const QString &statement : splitStatements(text)) {
        if (statement.isEmpty())
            fuzz::fail("no statement is empty", fuzz::visible(text));
        try {
            (void)parseCommand(statement);
        } catch (const qav::Error &) {
            // A malformed exec or kill: reported to the caller as SQL Server would.
        }
        checkRewrite(statement);
        (void)mentionsIdentifier(statement, QStringLiteral("tqav_AlertOutput"));
        (void)restoreColumnName(rewriteStatement(statement));
    }
    (void)parseParameterList(text);
    return 0;
}
