#include "ActionText.h"

#include "TextRules.h"

#include <QProcess>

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

QString sqlStatement(const QString &actionText, const QString &keyValue, bool replace)
{
    QString doubled = keyValue;
    doubled.replace(u'\'', QStringLiteral("''"));
    return replaced(actionText, doubled, replace);
}

ProgramStart launchCommand(const QString &actionText, const QString &keyValue, bool replace)
{
    ProgramStart start;
    start.commandLine = replaced(actionText, keyValue, replace);
    QStringList pieces = QProcess::splitCommand(actionText);
    for (QString &piece : pieces)
        piece = replaced(piece, keyValue, replace);
    if (!pieces.isEmpty())
        start.program = pieces.takeFirst();
    start.arguments = pieces;
    return start;
}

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
    return QStringLiteral("Error when performing Launch action for alert #") + number + QStringLiteral("\r\n\"")
           + commandLine + u'"';
}

} // namespace qav::action
