#include "data/TsqlDialect.h"

#include "platform/Error.h"

#include <QRegularExpression>

namespace qav::tsql {

namespace {

// SQLITE_ERROR: the layer's own complaints carry the number that SQLite gives
// a statement it cannot prepare.
constexpr int GenericError = 1;

Error syntaxError(const QString &message)
{
    return Error(GenericError, message, QStringLiteral("SQLite"));
}

// The significant tokens of a statement with their texts, for the parsers.
struct Piece
{
    TokenKind kind;
    QStringView text;
    qsizetype start;
    qsizetype end;

    bool isWord(QStringView word) const
    {
        return kind == TokenKind::Word && text.compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isPunctuation(QChar c) const { return kind == TokenKind::Punctuation && text.size() == 1 && text[0] == c; }
};

QList<Piece> significantPieces(QStringView text, const QList<Token> &tokens, TokenRange range)
{
    QList<Piece> pieces;
    for (qsizetype k = range.begin; k < range.end; ++k) {
        const Token &t = tokens[k];
        if (t.isSignificant())
            pieces.append({t.kind, text.mid(t.start, t.length), t.start, t.start + t.length});
    }
    return pieces;
}

TokenRange wholeText(const QList<Token> &tokens)
{
    return {0, tokens.size()};
}

bool isWordToken(QStringView text, const Token &t, QStringView word)
{
    return t.kind == TokenKind::Word && t.length == word.size()
           && text.mid(t.start, t.length).compare(word, Qt::CaseInsensitive) == 0;
}

// The content of a quoted identifier, or the word itself.
QString identifierText(const Piece &piece)
{
    if (piece.kind != TokenKind::QuotedIdentifier)
        return piece.text.toString();
    const QChar open = piece.text[0];
    const QChar close = open == u'[' ? QChar(u']') : open;
    QStringView inner = piece.text.mid(1);
    if (inner.endsWith(close))
        inner.chop(1);
    QString result = inner.toString();
    if (open != u'[')
        result.replace(QString(2, close), QString(close));
    return result;
}

// The value of a string literal; an unterminated one is an error, as it is on
// the server.
QString stringValue(const Piece &piece)
{
    const QStringView text = piece.text;
    // A terminated literal ends in a quote that is not half of a doubled pair:
    // count the quotes after the opening one.
    bool terminated = false;
    QString value;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u'\'') {
            if (i + 1 < text.size() && text[i + 1] == u'\'') {
                value.append(u'\'');
                ++i;
                continue;
            }
            terminated = i == text.size() - 1;
            break;
        }
        value.append(text[i]);
    }
    if (!terminated)
        throw syntaxError(QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(value));
    return value;
}

SqlValue numberValue(QStringView digits, bool negative)
{
    bool ok = false;
    if (digits.startsWith(u"0x", Qt::CaseInsensitive)) {
        const qint64 v = digits.mid(2).toLongLong(&ok, 16);
        if (ok)
            return SqlValue::integer(negative ? -v : v);
        throw syntaxError(QStringLiteral("Incorrect syntax near '%1'.").arg(digits));
    }
    const bool whole = !digits.contains(u'.') && !digits.contains(u'e', Qt::CaseInsensitive);
    if (whole) {
        const qint64 v = digits.toLongLong(&ok);
        if (ok)
            return SqlValue::integer(negative ? -v : v);
    }
    const double d = digits.toDouble(&ok);
    if (!ok)
        throw syntaxError(QStringLiteral("Incorrect syntax near '%1'.").arg(digits));
    return SqlValue::decimal(negative ? -d : d);
}

Error nearError(const QList<Piece> &pieces, qsizetype index)
{
    const QString near = index < pieces.size() ? pieces[index].text.toString() : pieces.last().text.toString();
    return syntaxError(QStringLiteral("Incorrect syntax near '%1'.").arg(near));
}

// [server.][database.][owner.]name: the last part names the procedure. Moves
// `i` past the name.
QString parseProcedureName(const QList<Piece> &p, qsizetype &i)
{
    QString name;
    while (i < p.size()) {
        if (p[i].kind == TokenKind::Word || p[i].kind == TokenKind::QuotedIdentifier) {
            name = identifierText(p[i]);
            ++i;
            if (i < p.size() && p[i].isPunctuation(u'.')) {
                ++i;
                continue;
            }
            break;
        }
        if (p[i].isPunctuation(u'.')) { // "db..name": the owner left out
            ++i;
            continue;
        }
        break;
    }
    if (name.isEmpty())
        throw nearError(p, i < p.size() ? i : 0);
    return name;
}

// The value of the argument at p[i]: a literal, NULL, DEFAULT, a variable of
// the calling procedure or a bare word. Moves `i` past it.
void parseArgumentValue(const QList<Piece> &p, qsizetype &i, ExecArgument &argument)
{
    const Piece &v = p[i];
    if (v.kind == TokenKind::String) {
        argument.value = SqlValue::text(stringValue(v));
        ++i;
    } else if (v.kind == TokenKind::Word && v.text.compare(u"N", Qt::CaseInsensitive) == 0 && i + 1 < p.size()
               && p[i + 1].kind == TokenKind::String && p[i + 1].start == v.end) {
        argument.value = SqlValue::text(stringValue(p[i + 1]));
        i += 2;
    } else if (v.kind == TokenKind::Number) {
        argument.value = numberValue(v.text, false);
        ++i;
    } else if ((v.isPunctuation(u'-') || v.isPunctuation(u'+')) && i + 1 < p.size()
               && p[i + 1].kind == TokenKind::Number) {
        argument.value = numberValue(p[i + 1].text, v.isPunctuation(u'-'));
        i += 2;
    } else if (v.isWord(u"null")) {
        argument.value = SqlValue::null();
        ++i;
    } else if (v.isWord(u"default")) {
        argument.isDefault = true;
        ++i;
    } else if (v.kind == TokenKind::Variable && !v.text.startsWith(u"@@")) {
        argument.variable = v.text.toString();
        ++i;
    } else if (v.kind == TokenKind::Word || v.kind == TokenKind::QuotedIdentifier) {
        // T-SQL takes a bare word as a character string.
        argument.value = SqlValue::text(identifierText(v));
        ++i;
    } else {
        throw nearError(p, i);
    }
}

Command parseExec(const QList<Piece> &p)
{
    Command command;
    command.kind = Command::Kind::Exec;
    qsizetype i = 1;
    command.procedure = parseProcedureName(p, i);

    bool named = false;
    while (i < p.size()) {
        ExecArgument argument;
        if (p[i].kind == TokenKind::Variable && i + 1 < p.size() && p[i + 1].isPunctuation(u'=')) {
            argument.parameter = p[i].text.toString();
            named = true;
            i += 2;
        } else if (named) {
            throw syntaxError(QStringLiteral("Must pass parameter number %1 and subsequent parameters as "
                                             "'@name = value'. After the form '@name = value' has been used, all "
                                             "subsequent parameters must be passed in the form '@name = value'.")
                                  .arg(command.arguments.size() + 1));
        }
        if (i >= p.size())
            throw nearError(p, p.size() - 1);
        parseArgumentValue(p, i, argument);
        command.arguments.append(argument);

        if (i >= p.size())
            break;
        if (!p[i].isPunctuation(u','))
            throw nearError(p, i);
        ++i;
        if (i >= p.size())
            throw nearError(p, i - 1);
    }
    return command;
}

// Whether a token of this kind, written right before a string literal, would
// run into it: another literal ('a''b' is one literal), a quoted name, a word,
// a variable or a number. Blanks, comments and punctuation keep them apart.
bool joinsWithFollowingString(TokenKind kind)
{
    switch (kind) {
    case TokenKind::Space:
    case TokenKind::Comment:
    case TokenKind::Semicolon:
    case TokenKind::Punctuation: return false;
    default: return true;
    }
}

} // namespace

QList<TokenRange> statementRanges(QStringView text, const QList<Token> &tokens)
{
    QList<TokenRange> statements;

    qsizetype first = -1;            // index of the statement's first significant token
    qsizetype last = -1;             // index of its last significant token
    QList<QStringView> leadingWords; // its first few words, lower case compare
    bool openingWords = true;
    bool inTrigger = false;
    bool triggerBody = false;
    int depth = 0;

    auto finish = [&] {
        if (first >= 0)
            statements.append({first, last + 1});
        first = last = -1;
        leadingWords.clear();
        openingWords = true;
        inTrigger = triggerBody = false;
        depth = 0;
    };

    auto word = [&](qsizetype k, QStringView w) {
        return k < leadingWords.size() && leadingWords[k].compare(w, Qt::CaseInsensitive) == 0;
    };

    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens[k];
        if (!t.isSignificant())
            continue;
        const QStringView tokenText = text.mid(t.start, t.length);

        if (t.kind == TokenKind::Semicolon) {
            if (inTrigger && !(triggerBody && depth == 0)) {
                last = k; // a semicolon inside the trigger's body
                continue;
            }
            finish();
            continue;
        }

        if (first < 0)
            first = k;
        last = k;

        // Only the words that open the statement matter here.
        if (t.kind != TokenKind::Word)
            openingWords = false;
        if (openingWords && leadingWords.size() < 4) {
            leadingWords.append(tokenText);
            if (word(0, u"create")
                && (word(1, u"trigger") || ((word(1, u"temp") || word(1, u"temporary")) && word(2, u"trigger"))))
                inTrigger = true;
            if (leadingWords.size() == 3 && word(0, u"set") && word(1, u"nocount")
                && (word(2, u"on") || word(2, u"off"))) {
                finish();
                continue;
            }
        }

        if (inTrigger && t.kind == TokenKind::Word) {
            if (tokenText.compare(u"begin", Qt::CaseInsensitive) == 0) {
                if (depth == 0)
                    triggerBody = true;
                ++depth;
            } else if (tokenText.compare(u"case", Qt::CaseInsensitive) == 0) {
                ++depth;
            } else if (tokenText.compare(u"end", Qt::CaseInsensitive) == 0 && depth > 0) {
                --depth;
            }
        }
    }
    finish();
    return statements;
}

QStringList splitStatements(const QString &text)
{
    const QList<Token> tokens = tokenize(text);
    QStringList statements;
    for (const TokenRange &range : statementRanges(text, tokens)) {
        const qsizetype from = tokens[range.begin].start;
        const Token &last = tokens[range.end - 1];
        statements.append(text.mid(from, last.start + last.length - from));
    }
    return statements;
}

Command parseCommand(QStringView text, const QList<Token> &tokens, TokenRange range)
{
    Command command;
    // Only statements that open with one of these words are the layer's own.
    qsizetype first = range.begin;
    while (first < range.end && !tokens[first].isSignificant())
        ++first;
    if (first == range.end)
        return command;
    const Token &opening = tokens[first];
    if (!isWordToken(text, opening, u"set") && !isWordToken(text, opening, u"exec")
        && !isWordToken(text, opening, u"execute") && !isWordToken(text, opening, u"kill"))
        return command;

    const QList<Piece> p = significantPieces(text, tokens, range);

    if (p.size() == 3 && p[0].isWord(u"set") && p[1].isWord(u"nocount")
        && (p[2].isWord(u"on") || p[2].isWord(u"off"))) {
        command.kind = Command::Kind::SetNocount;
        command.nocount = p[2].isWord(u"on");
        return command;
    }
    if (p[0].isWord(u"exec") || p[0].isWord(u"execute"))
        return parseExec(p);
    if (p[0].isWord(u"kill")) {
        if (p.size() != 2 || p[1].kind != TokenKind::Number)
            throw nearError(p, p.size() > 1 ? 1 : 0);
        bool ok = false;
        command.session = p[1].text.toLongLong(&ok);
        if (!ok)
            throw nearError(p, 1);
        command.kind = Command::Kind::Kill;
        return command;
    }
    return command;
}

Command parseCommand(const QString &statement)
{
    const QList<Token> tokens = tokenize(statement);
    return parseCommand(statement, tokens, wholeText(tokens));
}

namespace {

enum class Respelling { None, ConnectionFunction, QuotedFunction, UnicodeLiteral, DatePart };

// One statement's tokens as the rewriting reads them.
class StatementTokens
{
public:
    StatementTokens(QStringView text, const QList<Token> &tokens, TokenRange range)
        : m_text(text),
          m_tokens(tokens),
          m_range(range),
          m_first(nextSignificant(range.begin - 1))
    {
    }

    const Token &operator[](qsizetype k) const { return m_tokens[k]; }
    QStringView textOf(qsizetype k) const { return m_text.mid(m_tokens[k].start, m_tokens[k].length); }
    bool isWord(qsizetype k, QStringView w) const { return isWordToken(m_text, m_tokens[k], w); }
    TokenRange range() const { return m_range; }
    // The statement's first significant token (range().end when it has none).
    qsizetype first() const { return m_first; }

    qsizetype nextSignificant(qsizetype k) const
    {
        ++k;
        while (k < m_range.end && !m_tokens[k].isSignificant())
            ++k;
        return k;
    }

    qsizetype previousSignificant(qsizetype k) const
    {
        --k;
        while (k >= m_range.begin && !m_tokens[k].isSignificant())
            --k;
        return k;
    }

    bool isPunctuation(qsizetype k, QChar c) const
    {
        return k >= m_range.begin && k < m_range.end && m_tokens[k].kind == TokenKind::Punctuation
               && m_tokens[k].length == 1 && m_text[m_tokens[k].start] == c;
    }

    // An @@ variable, ISNULL called as a function, an N before a literal,
    // the bare part word of dateadd.
    Respelling respellingOf(qsizetype k) const
    {
        const Token &t = m_tokens[k];
        if (t.kind == TokenKind::Variable)
            return t.length > 2 && m_text[t.start + 1] == u'@' ? Respelling::ConnectionFunction : Respelling::None;
        if (t.kind != TokenKind::Word)
            return Respelling::None;
        // The statement's first word stays as written, whatever follows it:
        // the layer tells statements apart by it.
        if (k == m_first)
            return Respelling::None;
        if (isWord(k, u"isnull"))
            return isPunctuation(nextSignificant(k), u'(') ? Respelling::QuotedFunction : Respelling::None;
        if (isWord(k, u"N") && k + 1 < m_range.end && m_tokens[k + 1].kind == TokenKind::String)
            return Respelling::UnicodeLiteral;
        const qsizetype open = previousSignificant(k);
        if (isPunctuation(open, u'(') && isPunctuation(nextSignificant(k), u',')) {
            const qsizetype function = previousSignificant(open);
            if (function >= m_range.begin && isWord(function, u"dateadd"))
                return Respelling::DatePart;
        }
        return Respelling::None;
    }
    bool needsRespelling(qsizetype k) const { return respellingOf(k) != Respelling::None; }

private:
    QStringView m_text;
    const QList<Token> &m_tokens;
    TokenRange m_range;
    qsizetype m_first;
};

// A word that T-SQL lets a statement leave out, and the token it goes before.
struct Insertion
{
    qsizetype before = -1;
    QLatin1StringView word;
};

// T-SQL lets INSERT go without INTO and DELETE without FROM.
Insertion missingWord(const StatementTokens &s)
{
    const qsizetype verb = s.first();
    const qsizetype object = verb < s.range().end ? s.nextSignificant(verb) : s.range().end;
    if (object >= s.range().end)
        return {};
    // "[@@name]" is this layer's own spelling of a connection function, not a
    // table: a second rewrite must leave it as the first did.
    const bool objectIsName
        = s[object].kind == TokenKind::Word
          || (s[object].kind == TokenKind::QuotedIdentifier && !s.textOf(object).startsWith(u"[@@"));
    if (s.isWord(verb, u"insert") && objectIsName && !s.isWord(object, u"into") && !s.isWord(object, u"or"))
        return {object, QLatin1StringView("into ")};
    if (s.isWord(verb, u"delete") && objectIsName && !s.isWord(object, u"from"))
        return {object, QLatin1StringView("from ")};
    return {};
}

// The SQLite spelling of a token that needs respelling.
void appendRespelled(QString &out, const StatementTokens &s, qsizetype k)
{
    const QStringView piece = s.textOf(k);
    switch (s.respellingOf(k)) {
    case Respelling::None: out += piece; break;
    case Respelling::ConnectionFunction:
        out += u'[';
        out += piece;
        out += u"]()";
        break;
    case Respelling::QuotedFunction:
        // ISNULL is a keyword of SQLite (the postfix "x isnull"), so the
        // T-SQL function is called by its quoted name.
        out += u'[';
        out += piece;
        out += u']';
        break;
    case Respelling::UnicodeLiteral:
        // N'...' is a Unicode literal in T-SQL; every SQLite text is Unicode.
        // Where the N is all that parts the literal from the token before it
        // ('a'N'b', 1N'b'), a blank takes its place, so that two literals
        // never become one holding a quote.
        if (k > s.range().begin && joinsWithFollowingString(s[k - 1].kind))
            out += u' ';
        break;
    case Respelling::DatePart:
        // SQLite would read the word as a column: the function gets its text
        // (a word holds no quote).
        out += u'\'';
        out += piece;
        out += u'\'';
        break;
    }
}

} // namespace

QString rewriteStatement(QStringView statement, const QList<Token> &tokens, TokenRange range)
{
    const StatementTokens s(statement, tokens, range);
    const Insertion insertion = missingWord(s);

    const qsizetype from = range.begin < range.end ? tokens[range.begin].start : 0;
    const qsizetype to = range.begin < range.end ? tokens[range.end - 1].start + tokens[range.end - 1].length : 0;

    // Most statements need nothing: they go on as they are.
    qsizetype firstChange = insertion.before;
    for (qsizetype k = range.begin; k < range.end && (firstChange < 0 || k < firstChange); ++k) {
        if (s.needsRespelling(k)) {
            firstChange = k;
            break;
        }
    }
    if (firstChange < 0)
        return statement.mid(from, to - from).toString();

    QString out;
    out.reserve(to - from + 16);
    out += statement.mid(from, tokens[firstChange].start - from);
    for (qsizetype k = firstChange; k < range.end; ++k) {
        if (k == insertion.before) {
            // Blanks enough to keep verb, word and table apart ("insert[t]"
            // is "insert into [t]").
            if (tokens[k - 1].kind != TokenKind::Space)
                out += u' ';
            out += insertion.word;
        }
        appendRespelled(out, s, k);
    }
    return out;
}

QString rewriteStatement(const QString &statement)
{
    const QList<Token> tokens = tokenize(statement);
    if (tokens.isEmpty())
        return statement;
    // Blanks and comments around the statement stay with it.
    return rewriteStatement(statement, tokens, wholeText(tokens));
}

StatementFacts statementFacts(QStringView text, const QList<Token> &tokens, TokenRange range)
{
    StatementFacts facts;
    int significant = 0;
    bool targetsOutput = false;
    for (qsizetype k = range.begin; k < range.end; ++k) {
        const Token &t = tokens[k];
        if (!t.isSignificant())
            continue;
        ++significant;
        if (significant == 1 && t.kind == TokenKind::Word)
            facts.verb = text.mid(t.start, t.length).toString().toLower();
        if (t.kind != TokenKind::Word && t.kind != TokenKind::QuotedIdentifier)
            continue;
        QString quoted;
        QStringView name = text.mid(t.start, t.length);
        if (t.kind == TokenKind::QuotedIdentifier) {
            quoted = identifierText({t.kind, name, t.start, t.start + t.length});
            name = quoted;
        }
        // The table that an insert or delete writes: the word after the verb,
        // or after its "into" or "from".
        if ((significant == 2 || significant == 3) && (facts.verb == u"insert" || facts.verb == u"delete")) {
            const bool joiner
                = name.compare(u"into", Qt::CaseInsensitive) == 0 || name.compare(u"from", Qt::CaseInsensitive) == 0;
            if (significant == 2 && joiner && t.kind == TokenKind::Word)
                continue;
            targetsOutput = name.compare(u"tqav_AlertOutput", Qt::CaseInsensitive) == 0;
            significant = 4; // the target is found
        }
        if (name.size() == 10 && name.compare(u"sysobjects", Qt::CaseInsensitive) == 0)
            facts.readsSysobjects = true;
    }
    facts.writesOutputRows = targetsOutput;
    return facts;
}

QString restoreColumnName(const QString &name)
{
    if (!name.contains(u'[') && !name.contains(u'\''))
        return name;
    static const QRegularExpression variable(QStringLiteral(R"(\[(@@[^\]\s]+)\]\(\))"));
    static const QRegularExpression function(QStringLiteral(R"(\[(isnull)\](?=\s*\())"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression datePart(QStringLiteral(R"((\bdateadd\s*\(\s*)'(\w+)'(?=\s*,))"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString result = name;
    result.replace(variable, QStringLiteral("\\1"));
    result.replace(function, QStringLiteral("\\1"));
    result.replace(datePart, QStringLiteral("\\1\\2"));
    return result;
}

QStringList parseParameterList(const QString &parameters)
{
    QStringList names;
    for (const QString &part : parameters.split(u',')) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        // "@name" possibly followed by a type, which the layer does not need.
        qsizetype end = 0;
        while (end < trimmed.size() && !trimmed[end].isSpace())
            ++end;
        QString name = trimmed.left(end);
        if (!name.startsWith(u'@'))
            name.prepend(u'@');
        names.append(name);
    }
    return names;
}

QString firstWord(const QString &statement)
{
    for (const Token &t : tokenize(statement)) {
        if (!t.isSignificant())
            continue;
        if (t.kind == TokenKind::Word)
            return statement.mid(t.start, t.length).toLower();
        return {};
    }
    return {};
}

bool mentionsIdentifier(const QString &statement, QStringView identifier)
{
    const QList<Token> tokens = tokenize(statement);
    for (const Piece &piece : significantPieces(statement, tokens, wholeText(tokens))) {
        if (piece.kind == TokenKind::Word && piece.text.compare(identifier, Qt::CaseInsensitive) == 0)
            return true;
        if (piece.kind == TokenKind::QuotedIdentifier
            && identifierText(piece).compare(identifier, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace qav::tsql
