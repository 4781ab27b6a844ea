#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <type_traits>

// How a statement text is taken apart into tokens, and how a value is put into
// it at a placeholder, by both libraries: the panel fills rule criteria, the
// alert item fills its SQL action. What counts as a comment, a literal or a
// quoted name depends on who finally reads the text, so the tokenizer follows
// the rules of one server:
//  - SQL Server: block comments nest ("/* a /* b */ c */" is one comment),
//    [names] escape "]" as "]]", and "`" quotes nothing;
//  - SQLite (the embedded database): a block comment ends at the first "*/",
//    [names] have no escape, `names` are quoted like "names".
// Both: '...' literals and "..." names with doubled quotes, "--" comments to
// the end of the line. Unterminated pieces run to the end of the text.
namespace qav::sql {

enum class Dialect { SqlServer, Sqlite };

enum class TokenKind {
    Space,
    Comment,
    String,           // '...', possibly unterminated at the end of the text
    QuotedIdentifier, // "...", [...], `...` (SQLite)
    Word,             // keywords and plain identifiers (also #temp names)
    Variable,         // @name, @@name
    Number,           // 12, 1.5, .5, 1e3, 0x1F
    Semicolon,
    Punctuation, // any other single character
};

struct Token
{
    TokenKind kind = TokenKind::Punctuation;
    qsizetype start = 0;
    qsizetype length = 0;

    bool isSignificant() const { return kind != TokenKind::Space && kind != TokenKind::Comment; }
};

namespace detail {

inline bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#' || c.unicode() >= 0x80;
}

inline bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$' || c.unicode() >= 0x80;
}

inline bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The end of a quoted piece that starts at `start`; a doubled closing
// character stands for itself where the quoting has that escape.
inline qsizetype quotedEnd(QStringView text, qsizetype start, QChar close, bool doubledEscapes)
{
    const qsizetype n = text.size();
    for (qsizetype i = start + 1; i < n; ++i) {
        if (text[i] != close)
            continue;
        if (doubledEscapes && i + 1 < n && text[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return n;
}

// The end of the block comment that opens at `start`.
inline qsizetype blockCommentEnd(QStringView text, qsizetype start, Dialect dialect)
{
    const qsizetype n = text.size();
    if (dialect == Dialect::Sqlite) {
        const qsizetype close = text.indexOf(u"*/", start + 2);
        return close < 0 ? n : close + 2;
    }
    int depth = 1;
    qsizetype i = start + 2;
    while (i + 1 < n) {
        if (text[i] == u'/' && text[i + 1] == u'*') {
            ++depth;
            i += 2;
        } else if (text[i] == u'*' && text[i + 1] == u'/') {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return n;
}

inline qsizetype numberEnd(QStringView text, qsizetype i)
{
    const qsizetype n = text.size();
    const QChar next = i + 1 < n ? text[i + 1] : QChar();
    qsizetype end = i + 1;
    if (text[i] == u'0' && (next == u'x' || next == u'X')) {
        end = i + 2;
        while (end < n && isHexDigit(text[end]))
            ++end;
        return end;
    }
    while (end < n && (isDigit(text[end]) || text[end] == u'.'))
        ++end;
    if (end < n && (text[end] == u'e' || text[end] == u'E')) {
        qsizetype e = end + 1;
        if (e < n && (text[e] == u'+' || text[e] == u'-'))
            ++e;
        if (e < n && isDigit(text[e])) {
            end = e;
            while (end < n && isDigit(text[end]))
                ++end;
        }
    }
    return end;
}

// The kind and end of the token that starts at i.
inline Token tokenAt(QStringView text, qsizetype i, Dialect dialect)
{
    const qsizetype n = text.size();
    const QChar c = text[i];
    const QChar next = i + 1 < n ? text[i + 1] : QChar();
    Token t;
    t.start = i;
    qsizetype end = i + 1;
    if (c.isSpace()) {
        t.kind = TokenKind::Space;
        while (end < n && text[end].isSpace())
            ++end;
    } else if (c == u'-' && next == u'-') {
        t.kind = TokenKind::Comment;
        end = text.indexOf(u'\n', i + 2);
        if (end < 0)
            end = n;
    } else if (c == u'/' && next == u'*') {
        t.kind = TokenKind::Comment;
        end = blockCommentEnd(text, i, dialect);
    } else if (c == u'\'') {
        t.kind = TokenKind::String;
        end = quotedEnd(text, i, u'\'', true);
    } else if (c == u'"' || (c == u'`' && dialect == Dialect::Sqlite)) {
        t.kind = TokenKind::QuotedIdentifier;
        end = quotedEnd(text, i, c, true);
    } else if (c == u'[') {
        t.kind = TokenKind::QuotedIdentifier;
        end = quotedEnd(text, i, u']', dialect == Dialect::SqlServer);
    } else if (c == u'@') {
        t.kind = TokenKind::Variable;
        if (end < n && text[end] == u'@')
            ++end;
        while (end < n && isWordPart(text[end]))
            ++end;
    } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
        t.kind = TokenKind::Number;
        end = numberEnd(text, i);
    } else if (isWordStart(c)) {
        t.kind = TokenKind::Word;
        while (end < n && isWordPart(text[end]))
            ++end;
    } else if (c == u';') {
        t.kind = TokenKind::Semicolon;
    } else {
        t.kind = TokenKind::Punctuation;
    }
    t.length = end - i;
    return t;
}

} // namespace detail

// Tokens covering the whole text, without gaps, in order.
inline QList<Token> tokenize(QStringView text, Dialect dialect)
{
    QList<Token> tokens;
    // Statements average a little over four characters a token.
    tokens.reserve(text.size() / 4 + 1);
    for (qsizetype i = 0; i < text.size();) {
        const Token t = detail::tokenAt(text, i, dialect);
        tokens.append(t);
        i += t.length;
    }
    return tokens;
}

// The value of a placeholder as it goes into a quoted name: its closing quote
// doubled, or nothing when that quoting cannot hold it (a "]" inside SQLite's
// [names], which have no escape). `quotedName` is the token's text.
inline std::optional<QString> quotedNameContent(QStringView quotedName, const QString &value, Dialect dialect)
{
    const QChar open = quotedName.isEmpty() ? QChar() : quotedName[0];
    const QChar close = open == u'[' ? QChar(u']') : open;
    if (!value.contains(close))
        return value;
    if (open == u'[' && dialect == Dialect::Sqlite)
        return std::nullopt;
    QString escaped = value;
    escaped.replace(close, QString(2, close));
    return escaped;
}

// Where a placeholder stands in the statement.
enum class Context { Code, String, QuotedName };

struct Placeholder
{
    QStringView text;
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
};

namespace detail {

// Whether a text holds anything that may open a comment, a literal or a
// quoted name; a text without is code throughout.
inline bool mayHoldQuotesOrComments(QStringView text)
{
    static constexpr char16_t Openers[] = u"-/'\"[`";
    for (const QChar c : text) {
        if (QStringView(Openers).contains(c))
            return true;
    }
    return false;
}

// Writes a text with its placeholders replaced, piece by piece.
template <typename Replacement>
class PlaceholderWriter
{
public:
    PlaceholderWriter(QStringView text, std::span<const Placeholder> placeholders, Replacement &replacement)
        : m_text(text),
          m_placeholders(placeholders),
          m_replacement(replacement)
    {
        m_result.reserve(text.size() + 32);
        // Only a position that holds a placeholder's first character is tried.
        for (const Placeholder &placeholder : placeholders) {
            if (placeholder.text.isEmpty())
                continue;
            m_firstCharacters += placeholder.text[0].toLower();
            m_firstCharacters += placeholder.text[0].toUpper();
        }
    }

    void copy(QStringView piece) { m_result += piece; }

    // Replaces the placeholders in text[from, to), which stands in `context`
    // (`token` is the literal or quoted name that holds it, empty in code).
    void replaceIn(qsizetype from, qsizetype to, Context context, QStringView token)
    {
        qsizetype copied = from;
        qsizetype i = from;
        while (i < to) {
            const qsizetype found = placeholderAt(i, to);
            if (found < 0) {
                ++i;
                continue;
            }
            const std::optional<QString> value = valueFor(found, context, token, i);
            const qsizetype length = m_placeholders[found].text.size();
            if (value) {
                m_result += m_text.mid(copied, i - copied);
                m_result += *value;
                copied = i + length;
            }
            i += length;
        }
        m_result += m_text.mid(copied, to - copied);
    }

    QString take() { return std::move(m_result); }

private:
    // The first placeholder of the list that starts at i, or -1.
    qsizetype placeholderAt(qsizetype i, qsizetype to) const
    {
        if (!m_firstCharacters.contains(m_text[i]))
            return -1;
        const QStringView rest = m_text.mid(i, to - i);
        for (qsizetype p = 0; p < qsizetype(m_placeholders.size()); ++p) {
            if (rest.startsWith(m_placeholders[p].text, m_placeholders[p].caseSensitivity))
                return p;
        }
        return -1;
    }

    std::optional<QString> valueFor(qsizetype found, Context context, QStringView token, qsizetype at)
    {
        if constexpr (std::is_invocable_v<Replacement, qsizetype, Context, QStringView, qsizetype>)
            return m_replacement(found, context, token, at);
        else
            return m_replacement(found, context, token);
    }

    QStringView m_text;
    std::span<const Placeholder> m_placeholders;
    Replacement &m_replacement;
    QString m_firstCharacters;
    QString m_result;
};

} // namespace detail

// Replaces every placeholder in one pass, so a value put in is never searched
// again. Placeholders inside comments stay as written: a value there would
// change nothing but the comment, and quotes do not protect it (a value
// holding "*/" or a line break would end the comment). Elsewhere
// `replacement(index, context, tokenText)` gives the text that takes the place
// of placeholders[index]; tokenText is the literal or quoted name that holds
// it (empty in code). A null result leaves the placeholder as written. Where
// several placeholders start at one position, the first in the list wins; a
// placeholder is found inside longer words too. A replacement that takes a
// fourth argument is also told where the placeholder starts in `text`.
//
// No placeholder holds a quote, a line break, "*" or "/", so one never spans a
// comment's, literal's or name's edge.
template <typename Replacement>
QString replacePlaceholders(QStringView text, Dialect dialect, std::span<const Placeholder> placeholders,
                            Replacement replacement)
{
    detail::PlaceholderWriter<Replacement> writer(text, placeholders, replacement);
    if (!detail::mayHoldQuotesOrComments(text)) {
        writer.replaceIn(0, text.size(), Context::Code, {});
        return writer.take();
    }

    qsizetype codeStart = -1; // start of the run of code tokens not yet searched
    for (const Token &t : tokenize(text, dialect)) {
        const bool code
            = t.kind != TokenKind::Comment && t.kind != TokenKind::String && t.kind != TokenKind::QuotedIdentifier;
        if (code) {
            if (codeStart < 0)
                codeStart = t.start;
            continue;
        }
        if (codeStart >= 0) {
            writer.replaceIn(codeStart, t.start, Context::Code, {});
            codeStart = -1;
        }
        const QStringView token = text.mid(t.start, t.length);
        if (t.kind == TokenKind::Comment)
            writer.copy(token);
        else
            writer.replaceIn(t.start, t.start + t.length,
                             t.kind == TokenKind::String ? Context::String : Context::QuotedName, token);
    }
    if (codeStart >= 0)
        writer.replaceIn(codeStart, text.size(), Context::Code, {});
    return writer.take();
}

// Whether the text at [start, start + length) stands as a token of its own:
// no word, variable, number or quoted piece runs into it on either side, so
// that a parameter marker in its place reads as the same single value.
inline bool standsAlone(QStringView text, qsizetype start, qsizetype length)
{
    auto joins = [](QChar c) {
        return detail::isWordPart(c) || c == u'@' || c == u'.' || c == u'\'' || c == u'"' || c == u'`' || c == u'['
               || c == u']' || c == u'?' || c == u':';
    };
    const qsizetype end = start + length;
    return (start == 0 || !joins(text[start - 1])) && (end >= text.size() || !joins(text[end]));
}

// What the embedded database's parameter markers begin with, their number
// following: a variable name that no rule is expected to spell.
inline constexpr QLatin1StringView BoundMarkerPrefix{"@qav_bound_"};

// The marker of the parameter numbered `index` (from 1) in a statement for
// that server: ODBC's "?" for SQL Server, a named variable for the embedded
// database, which binds it by name in statements and passes it on to
// procedures as it passes a variable.
inline QString parameterMarker(Dialect dialect, int index)
{
    if (dialect == Dialect::SqlServer)
        return QStringLiteral("?");
    return BoundMarkerPrefix + QString::number(index);
}

} // namespace qav::sql
