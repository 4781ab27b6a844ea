#pragma once

#include "data/SqlValue.h"
#include "generated/qavcore_export.h"
#include "platform/SqlText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The T-SQL that the system's own statements and typical alert rules use,
// taken apart so that the embedded engine (SQLite) can run it. Nothing here
// touches a database: the backend asks these helpers what a statement is and
// how to spell it for SQLite, then runs it itself.
//
// The tokenizer follows SQLite's lexical rules (see SqlText.h), because
// SQLite is what finally reads the text. Nothing inside literals, quoted names
// or comments is ever changed.
namespace qav::tsql {

using sql::Token;
using sql::TokenKind;

// Tokens covering the whole text, without gaps, in order, by SQLite's rules.
inline QList<Token> tokenize(QStringView text)
{
    return sql::tokenize(text, sql::Dialect::Sqlite);
}

// The statements of a text, in order, each without its terminating semicolon
// and without blanks or comments before it. Statements end at a semicolon
// outside literals and comments, except inside the BEGIN ... END body of a
// CREATE TRIGGER. "set nocount on|off" is complete after its third word, since
// T-SQL scripts often follow it with a line break instead of a semicolon.
// Pieces that hold only blanks and comments are left out.
QAVCORE_EXPORT QStringList splitStatements(const QString &text);

// One argument of an "exec" statement.
struct ExecArgument
{
    QString parameter; // "@name" when passed as "@name = value", else empty
    QString variable;  // "@name" when the value is a variable of the caller
    SqlValue value;    // a literal value (NULL also for DEFAULT)
    bool isDefault = false;
};

// What the layer does with one statement (one piece of splitStatements).
struct Command
{
    enum class Kind {
        Sql,        // anything else: rewritten and handed to SQLite
        SetNocount, // set nocount on|off
        Exec,       // exec|execute <procedure> [arguments]
        Kill,       // kill <session>
    };
    Kind kind = Kind::Sql;
    bool nocount = false;
    QString procedure; // without owner prefix or quotes
    QList<ExecArgument> arguments;
    qint64 session = 0;
};

// Recognises the statements that the layer handles itself. A malformed exec or
// kill throws Error with a message in SQL Server's words.
QAVCORE_EXPORT Command parseCommand(const QString &statement);

// Spells one T-SQL statement the way SQLite understands it:
//   insert <table> ...          -> insert into <table> ...
//   delete <table> ...          -> delete from <table> ...
//   @@name                      -> [@@name]()   (a function of the connection)
//   N'text'                     -> 'text'
//   isnull(a, b)                -> [isnull](a, b) (ISNULL is an SQLite keyword)
//   dateadd(day, n, d)          -> dateadd('day', n, d) (the part, a bare word,
//                                  goes to the function as text)
// Everything else, literals and comments included, stays as it is. A rewrite
// never runs two tokens together: where an N is all that parts a literal from
// the token before it, a blank takes its place ('a'N'b' -> 'a' 'b'), and the
// word put after the verb gets blanks on both sides (insert[t] -> insert into
// [t]). So literals and the first word keep their text (the only literal a
// rewrite adds is dateadd's part), and a rewritten statement needs no further
// rewriting.
QAVCORE_EXPORT QString rewriteStatement(const QString &statement);

// SQLite names an unaliased expression column after its text, so a column
// computed from @@spid would be called "[@@spid]()"; this gives it back the
// spelling of the statement ("@@spid", likewise "isnull(" and "dateadd(day").
QAVCORE_EXPORT QString restoreColumnName(const QString &name);

// The same steps on a text tokenised once, for the backend, which hands each
// statement along with its tokens instead of reading it again. A statement is
// the tokens [begin, end) of the text's tokenisation, as splitStatements
// finds them (the pieces that it returns are exactly these tokens' text).
struct TokenRange
{
    qsizetype begin = 0;
    qsizetype end = 0;
};

// What the backend needs to know of one statement besides its spelling.
struct StatementFacts
{
    QString verb;                 // the first word in lower case, "" when it begins otherwise
    bool readsSysobjects = false; // names sysobjects outside literals and comments
    // An insert into or a delete from the panel's output rows, which the next
    // refresh writes anew: its commit need not wait for the disk.
    bool writesOutputRows = false;
};

QAVCORE_EXPORT QList<TokenRange> statementRanges(QStringView text, const QList<Token> &tokens);
QAVCORE_EXPORT Command parseCommand(QStringView text, const QList<Token> &tokens, TokenRange range);
// As rewriteStatement; a statement that needs no rewriting comes back as it
// is, without being built anew.
QAVCORE_EXPORT QString rewriteStatement(QStringView text, const QList<Token> &tokens, TokenRange range);
QAVCORE_EXPORT StatementFacts statementFacts(QStringView text, const QList<Token> &tokens, TokenRange range);

// The parameter names of a procedure's parameter list ("@name, @value"), in
// order; names without "@" get one.
QAVCORE_EXPORT QStringList parseParameterList(const QString &parameters);

// The first word of a statement, in lower case ("" when it begins otherwise).
QAVCORE_EXPORT QString firstWord(const QString &statement);

// Whether the statement names this identifier (plain or quoted, any letter
// case) outside literals and comments.
QAVCORE_EXPORT bool mentionsIdentifier(const QString &statement, QStringView identifier);

} // namespace qav::tsql
