// The T-SQL layer of the embedded database on its own: how statements are
// split, recognised and spelled for SQLite. Literals, quoted identifiers and
// comments must come through every step untouched.

#include "data/TsqlDialect.h"
#include "platform/Error.h"
#include "support/RewriteLiterals.h"

#include <QTest>

using namespace qav;

namespace {

// A compact, comparable form of a parsed command.
QString describe(const tsql::Command &c)
{
    // The first three kinds return at once; an Exec command alone leaves the switch, because it is
    // the one kind that carries a procedure and arguments to print below.
    switch (c.kind) {
    case tsql::Command::Kind::Sql: return QStringLiteral("sql");
    case tsql::Command::Kind::SetNocount: return c.nocount ? QStringLiteral("nocount on") : QStringLiteral("nocount off");
    case tsql::Command::Kind::Kill: return QStringLiteral("kill %1").arg(c.session);
    case tsql::Command::Kind::Exec: break;
    }
    QStringList args;
    for (const tsql::ExecArgument &a : c.arguments) {
        // The name prefix appears only for an argument passed by name, so "@b = 2" prints as
        // "@b=int:2" and a plain 2 as "int:2". That keeps the two forms apart in the expected
        // texts.
        QString s = a.parameter.isEmpty() ? QString() : a.parameter + u'=';
        // Default and variable are tested before the value, since such an argument is identified
        // by its flag or its variable name and its value is not looked at. The last branch takes
        // whatever type is left and prints it as text.
        if (a.isDefault)
            s += QStringLiteral("default");
        else if (!a.variable.isEmpty())
            s += QStringLiteral("var:") + a.variable;
        else if (a.value.type() == SqlValue::Type::Null)
            s += QStringLiteral("null");
        else if (a.value.type() == SqlValue::Type::Integer)
            s += QStringLiteral("int:") + a.value.toDisplayText();
        else if (a.value.type() == SqlValue::Type::Decimal)
            s += QStringLiteral("dec:") + a.value.toDisplayText();
        else
            s += QStringLiteral("text:") + a.value.textValue();
        args.append(s);
    }
    // The blank before the arguments is added only when there are some, so a call without
    // arguments prints as "exec pqav_x" with nothing after the name.
    return QStringLiteral("exec ") + c.procedure + (args.isEmpty() ? QString() : u' ' + args.join(u'|'));
}

} // namespace

// Qt Test runs the private slots as tests and first calls the slot of the same name ending in
// _data, whose rows then drive the test. A new case is therefore usually one more row, with no
// change to the checking slot.
class tst_EmbeddedDialect : public QObject
{
    Q_OBJECT

private slots:
    void rewrite_data();
    void rewrite();
    void split_data();
    void split();
    void command_data();
    void command();
    void malformedCommand_data();
    void malformedCommand();
    void restoresColumnNames();
    void parameterList();
    void survivesArbitraryText();
};

void tst_EmbeddedDialect::rewrite_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");

    // Statements and results are decoded as UTF-8, so that letters such as the umlauts in 'Grüße'
    // arrive as characters on both sides of the comparison.
    auto row = [](const char *name, const char *statement, const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(statement) << QString::fromUtf8(expected);
    };
    // The system's own statements.
    row("editor insert", "insert tqav_AlertDefinitions(CRITERIA, ENABLED) values ('x', 1)",
        "insert into tqav_AlertDefinitions(CRITERIA, ENABLED) values ('x', 1)");
    row("editor delete", "delete tqav_AlertDefinitions where SEQN = 5",
        "delete from tqav_AlertDefinitions where SEQN = 5");
    // A bracketed name followed by "()" is a call of a function of that name in SQLite, which is
    // how a connection value such as @@spid can stand in an expression. The letter case of the
    // name is kept.
    row("output rows", "delete from tqav_AlertOutput where OWNER_SPID = @@spid",
        "delete from tqav_AlertOutput where OWNER_SPID = [@@spid]()");
    row("identity", "select @@IDENTITY", "select [@@IDENTITY]()");

    // INSERT without INTO, DELETE without FROM.
    row("insert values", "INSERT t values (1)", "INSERT into t values (1)");
    row("insert select", "insert t select a from u", "insert into t select a from u");
    row("insert quoted table", "insert [my table] (a) values (1)", "insert into [my table] (a) values (1)");
    // A comment before the verb does not hide it: the statement still counts as an insert and gets
    // its "into".
    row("insert after comment", "/* new */ insert t values (1)", "/* new */ insert into t values (1)");
    row("insert with into", "insert into t values (1)", "insert into t values (1)");
    // The word after the verb is "or" here, so nothing is added; "insert into or replace" would be
    // a syntax error.
    row("insert or replace", "insert or replace into t values (1)", "insert or replace into t values (1)");
    row("delete whole table", "delete t", "delete from t");
    row("delete with from", "DELETE FROM t where a = 1", "DELETE FROM t where a = 1");
    row("insert later in text", "select 1 where 'insert t' = 'delete t'", "select 1 where 'insert t' = 'delete t'");

    // Unicode literals.
    row("N literal", "select N'Grüße', n'x'", "select 'Grüße', 'x'");
    // With a blank in between, N is a name of its own and 'x' a separate literal, so the N must
    // stay. It is a prefix only when it touches the quote.
    row("N apart from literal", "select N 'x' from t", "select N 'x' from t");
    // ORIGIN is read as one whole word. Taking its last letter for a prefix would cut the name
    // down to ORIGI.
    row("word ending in N", "select ORIGIN'x' from t", "select ORIGIN'x' from t");
    // Dropping the N alone would leave 'a''b', which is a single literal holding a'b. The blank in
    // its place keeps the two literals apart.
    row("N between two literals", "select 'a'N'b'", "select 'a' 'b'");
    row("N after a quoted name", "select [a]N'b', \"c\"n'd'", "select [a] 'b', \"c\" 'd'");
    // After a comment no blank is needed, as the end of the comment cannot join with the quote
    // that follows.
    row("N after a comment", "select /* x */N'b'", "select /* x */'b'");

    // The word added after the verb never runs into a neighbour.
    row("insert next to bracketed table", "insert[t] values (1)", "insert into [t] values (1)");
    // "from" is added before a table name, bare or quoted. A connection function after the verb is
    // turned into its call and nothing is added, and the same holds for "into" in the insert row
    // below.
    row("delete of a connection function", "delete @@spid", "delete [@@spid]()");
    // Elsewhere a call of isnull gets brackets, but the opening word is left alone, because
    // rewrite() requires that firstWord gives the same result before and after.
    row("first word isnull stays", "isnull(a, 'b')", "isnull(a, 'b')");
    row("first word N stays", "N'x'", "N'x'");
    row("insert of a connection function", "insert @@spid values (1)", "insert [@@spid]() values (1)");
    row("insert next to quoted table", "INSERT\"t\"(a) values (1)", "INSERT into \"t\"(a) values (1)");
    row("delete next to bracketed table", "delete[t] where a = 1", "delete from [t] where a = 1");
    // The comment stays where it was, right behind the verb, and "into" goes directly before the
    // table with a blank on either side.
    row("insert after comment without blank", "insert/* c */t values (1)", "insert/* c */ into t values (1)");

    // Nothing inside literals, quoted identifiers and comments changes.
    row("literal", "select '@@spid', 'it''s @@spid', @@spid", "select '@@spid', 'it''s @@spid', [@@spid]()");
    row("quoted identifiers", "select \"@@spid\", [@@spid], `@@spid` from t",
        "select \"@@spid\", [@@spid], `@@spid` from t");
    // A doubled quote inside a quoted name does not end it. Ending the name there would expose
    // @@spid as code and rewrite it.
    row("doubled quotes in identifier", "select \"a\"\"@@spid\" from t", "select \"a\"\"@@spid\" from t");
    // The line comment ends at the line feed, so the first @@spid stays and the second, on the
    // next line, is code again.
    row("line comment", "select 1 -- @@spid N'x'\n, @@spid", "select 1 -- @@spid N'x'\n, [@@spid]()");
    // The single quote inside the comment must not open a literal, or the @@spid behind the
    // comment would be passed over.
    row("block comment", "select /* @@spid ' */ @@spid", "select /* @@spid ' */ [@@spid]()");
    // A literal that is never closed runs to the end of the text. The rewrite passes it through
    // without an error and changes nothing in it.
    row("unterminated literal", "select 'abc @@spid", "select 'abc @@spid");
    // ISNULL is also a keyword in SQLite, so a call needs the name in brackets. The parenthesis
    // decides, even after a blank: "b isnull" has none and stays the operator that tests for NULL.
    row("isnull function", "select ISNULL (a, 'x'), b isnull from t", "select [ISNULL] (a, 'x'), b isnull from t");
    // The part of dateadd is a bare word that SQLite would take for a column.
    row("dateadd part", "select dateadd(day, -90, d), DATEADD ( mm , 1, d) from t",
        "select dateadd('day', -90, d), DATEADD ( 'mm' , 1, d) from t");
    // A part that is already a literal is left as it is, which is also what makes a second rewrite
    // harmless. A comment between the parenthesis and the part is skipped when looking for the
    // word.
    row("dateadd part as written", "select dateadd('day', 1, d), dateadd(/* c */ yy, 1, d)",
        "select dateadd('day', 1, d), dateadd(/* c */ 'yy', 1, d)");
    // Quotes are added only for a word that is the first argument of dateadd and has a comma after
    // it, so the column day, the function day(d), x(day, 1) and dateadd(day) all stay.
    row("words like a part stay", "select day, day(d), x(day, 1), dateadd(day) from t",
        "select day, day(d), x(day, 1), dateadd(day) from t");
    row("parameter untouched", "select @id, @@spid", "select @id, [@@spid]()");
    row("plain statement", "update t set a = 1 where b = 'x'", "update t set a = 1 where b = 'x'");
}

using qav::test::keepsLiterals;
using qav::test::literals;

// The texts are compared exactly, blanks and letter case included. The three checks after that do
// not depend on the row's expected text, so each added row is tested for them too.
void tst_EmbeddedDialect::rewrite()
{
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    const QString rewritten = tsql::rewriteStatement(statement);
    QCOMPARE(rewritten, expected);
    // Whatever a rewrite does, literals and the opening word stay as they
    // were (a literal may only be added for dateadd's part), and a rewritten
    // statement needs no further rewriting.
    QVERIFY(keepsLiterals(statement, rewritten));
    // The row with N'x' depends on this rule: the N is the opening word there, so it stays
    // although it touches a literal.
    QCOMPARE(tsql::firstWord(rewritten), tsql::firstWord(statement));
    // For example, "insert t" becomes "insert into t", and the second pass finds the "into" and
    // adds nothing. In the same way [@@spid]() is passed over as a quoted name.
    QCOMPARE(tsql::rewriteStatement(rewritten), rewritten);
}

void tst_EmbeddedDialect::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two") << "select 1; select 2" << QStringList{"select 1", "select 2"};
    // A semicolon separates statements only outside literals and quoted names. The one at the very
    // end closes the last statement and does not add an empty one.
    QTest::newRow("semicolons in literals and names")
        << "select 'a;b' as [x;y]; select \"c;d\";" << QStringList{"select 'a;b' as [x;y]", "select \"c;d\""};
    // Comments at the end of a statement are cut off with the blanks, so the first result is just
    // "select 1". The second semicolon, in the line comment, separates nothing.
    QTest::newRow("semicolon in comments") << "select 1 /* ; */ -- ;\n; select 2"
                                           << QStringList{"select 1", "select 2"};
    // Text without a statement gives an empty list and not a list with one empty string, so a
    // caller looping over the result runs nothing.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("only comments and semicolons") << " -- x\n ;; /* y */ ;" << QStringList{};
    QTest::newRow("comment before statement") << "/* c */ exec p 'x;y'" << QStringList{"exec p 'x;y'"};
    // "set nocount on" is complete after its third word, so the insert on the next line begins a
    // new statement even without a semicolon.
    QTest::newRow("nocount without semicolon") << "set nocount on\ninsert t values (1)"
                                               << QStringList{"set nocount on", "insert t values (1)"};
    QTest::newRow("nocount with semicolon") << "SET NOCOUNT OFF;\nselect 1"
                                            << QStringList{"SET NOCOUNT OFF", "select 1"};
    // Semicolons between the trigger's begin and its end belong to the trigger. The "end" of the
    // case expression must be matched with its "case"; taken for the end of the body, it would
    // split the trigger before "delete from u".
    QTest::newRow("trigger body")
        << "create temp trigger tr after insert on t begin update t set a = case when 1 then 2 end; "
           "delete from u; end; select 1"
        << QStringList{"create temp trigger tr after insert on t begin update t set a = case when 1 then 2 end; "
                       "delete from u; end",
                       "select 1"};
}

void tst_EmbeddedDialect::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(tsql::splitStatements(text), expected);
}

void tst_EmbeddedDialect::command_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");

    QTest::newRow("select") << "select 1" << "sql";
    // Of the SET options nocount alone has a kind of its own here; another option is passed on as
    // plain SQL.
    QTest::newRow("set other option") << "set ansi_nulls on" << "sql";
    QTest::newRow("nocount on") << "Set NoCount ON" << "nocount on";
    QTest::newRow("nocount off") << "set nocount off" << "nocount off";
    QTest::newRow("kill") << "KILL 52" << "kill 52";
    QTest::newRow("exec without arguments") << "exec pqav_x" << "exec pqav_x";
    // The doubled quote in 'O''Brien' is reduced to one in the value, and the comma within 'a, b'
    // does not start a third argument.
    QTest::newRow("quotes in arguments") << "exec pqav_WriteSystemParams 'O''Brien', 'a, b'"
                                         << "exec pqav_WriteSystemParams text:O'Brien|text:a, b";
    // The owner and the brackets are dropped from the procedure name. A sign belongs to the number
    // behind it, so +3 is the integer 3, while NULL and default are recognised as words and do not
    // become texts.
    QTest::newRow("kinds of values") << "EXECUTE dbo.[My Proc] 1, -2.5, NULL, N'Grüße', +3, default"
                                     << QString::fromUtf8("exec My Proc int:1|dec:-2.5|null|text:Grüße|int:3|default");
    // Named arguments keep the order in which they were written, and the blanks around "=" are not
    // part of the name or the value.
    QTest::newRow("named") << "exec p @b = 2, @a = 'x'" << "exec p @b=int:2|@a=text:x";
    // A word starting with @ in the place of a value is a variable, kept by name; a bare word such
    // as abc is taken as a text.
    QTest::newRow("variable and bare word") << "exec p @id, abc" << "exec p var:@id|text:abc";
    // Two dots in a row stand for an owner left out, so the procedure is the part after the last
    // dot.
    QTest::newRow("owner left out") << "exec imis..p 1" << "exec p int:1";
    QTest::newRow("server info") << "exec sp_server_info 1" << "exec sp_server_info int:1";
    QTest::newRow("comment inside") << "exec /* x */ p -- y\n 'z'" << "exec p text:z";
}

void tst_EmbeddedDialect::command()
{
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    QCOMPARE(describe(tsql::parseCommand(statement)), expected);
}

void tst_EmbeddedDialect::malformedCommand_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");

    // Where the text ends too early, the message names the last thing read: here the verb itself,
    // and further down the trailing comma.
    QTest::newRow("exec alone") << "exec" << "Incorrect syntax near 'exec'.";
    // The piece of text is quoted as it was written, with its own quotes, which is why 'b' appears
    // between doubled quotes in the message.
    QTest::newRow("missing comma") << "exec p 'a' 'b'" << "Incorrect syntax near ''b''.";
    QTest::newRow("trailing comma") << "exec p 'a'," << "Incorrect syntax near ','.";
    QTest::newRow("unclosed literal") << "exec p 'abc" << "Unclosed quotation mark after the character string 'abc'.";
    // The number in the message is the position of the offending argument: @a is the first, so the
    // bare 2 is number 2.
    QTest::newRow("positional after named") << "exec p @a = 1, 2"
                                            << "Must pass parameter number 2 and subsequent parameters as '@name = "
                                               "value'. After the form '@name = value' has been used, all subsequent "
                                               "parameters must be passed in the form '@name = value'.";
    QTest::newRow("kill without number") << "kill abc" << "Incorrect syntax near 'abc'.";
    QTest::newRow("kill alone") << "kill" << "Incorrect syntax near 'kill'.";
}

void tst_EmbeddedDialect::malformedCommand()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    // QFAIL leaves the function, so a command that is parsed without an error fails the row and
    // cannot slip through as passed.
    try {
        tsql::parseCommand(statement);
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.description(), message);
        // The parser raises these errors itself, without a database at hand, yet they must name
        // the same source as the embedded database does.
        QCOMPARE(e.source(), QStringLiteral("SQLite"));
    }
}

void tst_EmbeddedDialect::restoresColumnNames()
{
    // SQLite usually names a column without an alias after the text of its expression. After a
    // rewrite that text is [@@spid](), so the name the statement was written with has to be put
    // back.
    QCOMPARE(tsql::restoreColumnName(QStringLiteral("[@@spid]()")), QStringLiteral("@@spid"));
    QCOMPARE(tsql::restoreColumnName(QStringLiteral("[@@IDENTITY]() + 1")), QStringLiteral("@@IDENTITY + 1"));
    // Only the brackets of the function name go. The blank before the parenthesis and the brackets
    // inside the literal stay.
    QCOMPARE(tsql::restoreColumnName(QStringLiteral("[IsNull] (a, '[x]')")), QStringLiteral("IsNull (a, '[x]')"));
    // Without parentheses after it the bracketed name is no rewritten call, so it is returned
    // unchanged.
    QCOMPARE(tsql::restoreColumnName(QStringLiteral("[@@spid]")), QStringLiteral("[@@spid]"));
    QCOMPARE(tsql::restoreColumnName(QStringLiteral("[isnull]")), QStringLiteral("[isnull]"));
}

void tst_EmbeddedDialect::parameterList()
{
    QCOMPARE(tsql::parseParameterList(QStringLiteral("@name, @value")), (QStringList{"@name", "@value"}));
    // A type after the name is dropped, a missing @ is added, and entries that are empty between
    // commas are left out, so four commas' worth of text gives two names.
    QCOMPARE(tsql::parseParameterList(QStringLiteral(" @id varchar(10) ,login,, ")), (QStringList{"@id", "@login"}));
    QCOMPARE(tsql::parseParameterList(QString()), QStringList{});
}

void tst_EmbeddedDialect::survivesArbitraryText()
{
    // Fragments that end in the middle of every kind of token.
    const QStringList texts{"'", "\"", "[", "`", "/*", "--", "@", "@@", "0x", "1e", ".", "N", "exec '",
                            "exec p @a =", "insert", "delete", "create trigger t begin ;", "\xF0\x9F\x98\x80"};
    for (const QString &text : texts) {
        // The loop includes both ends, so the empty text and the whole fragment are tried as well.
        // The last fragment is one character made of two UTF-16 units, and cutting it at 1 leaves
        // half a character.
        for (qsizetype cut = 0; cut <= text.size(); ++cut) {
            const QString piece = text.left(cut);
            qsizetype covered = 0;
            for (const tsql::Token &t : tsql::tokenize(piece)) {
                // Tokens must follow one another without gap or overlap, and together they must
                // cover the text. Code that puts a statement together again from its tokens would
                // otherwise lose or repeat characters.
                QCOMPARE(t.start, covered);
                QVERIFY(t.length > 0);
                covered += t.length;
            }
            QCOMPARE(covered, piece.size());
            // The results do not matter here. These two calls stand outside the try block, because
            // rewriting and splitting must accept any text without throwing; parseCommand may
            // refuse a text, but only with an Error.
            tsql::rewriteStatement(piece);
            tsql::splitStatements(piece);
            try {
                tsql::parseCommand(piece);
            } catch (const Error &) {
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_EmbeddedDialect)
#include "tst_embedded_dialect.moc"
