#include "item/ActionText.h"

#include "platform/Error.h"
#include "platform/TextRules.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

namespace qav::action {

namespace {

const QString Placeholder = QString::fromUtf16(IdPlaceholder);

QString replaced(QString text, const QString &value, bool replace)
{
    if (replace)
        text.replace(Placeholder, value, Qt::CaseSensitive);
    return text;
}

} // namespace

QString sqlStatement(const QString &actionText, const QString &keyValue, bool replace, sql::Dialect dialect)
{
    if (!replace)
        return actionText;
    static const sql::Placeholder placeholders[] = {{IdPlaceholder, Qt::CaseSensitive}};
    const QString literal = text::sqlLiteral(keyValue);
    // Drops the literal's outer quotes but keeps the doubled ones inside: 'O''Brien' gives
    // O''Brien. This is a view into literal, which must therefore outlive the replacement.
    const QStringView inLiteral = QStringView(literal).mid(1, literal.size() - 2);
    auto replacement = [&](qsizetype, sql::Context context, QStringView token) -> std::optional<QString> {
        switch (context) {
        case sql::Context::Code: return literal;
        case sql::Context::String: return inLiteral.toString();
        case sql::Context::QuotedName: return sql::quotedNameContent(token, keyValue, dialect);
        }
        // A context without a case above, such as a comment, gets no value, which leaves the
        // placeholder as written.
        return std::nullopt;
    };
    return sql::replacePlaceholders(actionText, dialect, placeholders, replacement);
}

ProgramStart launchCommand(const QString &actionText, const QString &keyValue, bool replace)
{
    ProgramStart start;
    start.commandLine = replaced(actionText, keyValue, replace);
    // Splits the text before replacement: with the key value 7 8, the text app {ID} gives the
    // single argument "7 8", whereas splitting commandLine would give two.
    QStringList pieces = QProcess::splitCommand(actionText);
    for (QString &piece : pieces)
        piece = replaced(piece, keyValue, replace);
    // Blank action text splits into no pieces, and takeFirst needs at least one.
    if (!pieces.isEmpty())
        start.program = pieces.takeFirst();
    start.arguments = pieces;
    return start;
}

namespace {

// "Invalid procedure call or argument", the number of a call that cannot take
// what it is given.
constexpr int InvalidCall = 5;

[[noreturn]] void refuseLaunch(const QString &reason)
{
    throw Error(InvalidCall, reason + QStringLiteral(" Nothing was started."), QStringLiteral("QAVDetail"));
}

// What one piece of the command line costs in the system's argument space:
// its bytes, its terminating NUL and its pointer.
qint64 argumentCost(const QByteArray &piece)
{
    // On a 64-bit system PATH=/bin costs 9 + 1 + 8 = 18 bytes.
    return piece.size() + 1 + qint64(sizeof(char *));
}

} // namespace

void checkLaunchable(const ProgramStart &start)
{
    QStringList pieces = start.arguments;
    pieces.prepend(start.program);
    for (const QString &piece : std::as_const(pieces)) {
        if (piece.contains(QChar(0)))
            refuseLaunch(QStringLiteral("The command line holds a NUL character, which no program can be given."));
    }
    // Linux takes one argument of at most 32 pages and all arguments with the
    // environment within ARG_MAX; past either, the start fails with E2BIG.
    const qint64 pageSize = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    // One byte is left for the terminating NUL: 4096-byte pages give 131071.
    const qint64 longestArgument = 32 * pageSize - 1;
    const qint64 argMax = ::sysconf(_SC_ARG_MAX) > 0 ? ::sysconf(_SC_ARG_MAX) : 131072;
    qint64 total = 0;
    for (const QString &variable : QProcessEnvironment::systemEnvironment().toStringList())
        total += argumentCost(variable.toLocal8Bit());
    for (const QString &piece : std::as_const(pieces)) {
        // The limits count encoded bytes, not characters; an accented letter takes two in UTF-8.
        const QByteArray bytes = piece.toLocal8Bit();
        if (bytes.size() > longestArgument)
            refuseLaunch(QStringLiteral("The command line has an argument of %1 bytes; the system takes at most %2.")
                             .arg(bytes.size())
                             .arg(longestArgument));
        total += argumentCost(bytes);
    }
    if (total > argMax)
        refuseLaunch(QStringLiteral("The command line and the environment take %1 bytes; the system takes at most %2.")
                         .arg(total)
                         .arg(argMax));
}

// "a;b" returns "a" and leaves "b". Both "a" and "a;" leave an empty text, so a trailing empty
// field can't be told from the end.
QString nextField(QString &text)
{
    const qsizetype separator = text.indexOf(u';');
    if (separator < 0) {
        const QString field = text;
        text.clear();
        return field;
    }
    const QString field = text.left(separator);
    text = text.mid(separator + 1);
    return field;
}

QString zoomText(const QString &description, qint16 rank)
{
    return text::trimSpaces(description) + QStringLiteral("\r\n\r\nRank=") + QString::number(rank);
}

QString launchFailureText(qint32 seqn, const QString &commandLine)
{
    // A number that is not negative is written with a leading space.
    const QString number = seqn >= 0 ? u' ' + QString::number(seqn) : QString::number(seqn);
    // Number 12 reads "# 12" and -3 reads "#-3". The command line is joined on, not passed through
    // arg(), so a %1 in it stays literal.
    return QStringLiteral("Error when performing Launch action for alert #") + number + QStringLiteral("\r\n\"")
           + commandLine + u'"';
}

} // namespace qav::action
