#include "TextBox.h"

#include <QKeyEvent>
#include <QMimeData>

#include <limits>

namespace qav {

MultiLineTextBox::MultiLineTextBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(false);
}

QString MultiLineTextBox::text() const
{
    if (!document()->isModified())
        return m_setText;
    QString typed = toPlainText();
    typed.replace(u'\n', m_lineBreak);
    return typed;
}

void MultiLineTextBox::setText(const QString &text)
{
    m_setText = text;
    m_lineBreak = text.contains(u'\n') && !text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\n")
                                                                                : QStringLiteral("\r\n");
    setPlainText(text);
    document()->setModified(false);
}

int MultiLineTextBox::room() const
{
    if (m_maxLength <= 0)
        return std::numeric_limits<int>::max();
    const QTextCursor cursor = textCursor();
    const int kept = int(toPlainText().size()) - (cursor.selectionEnd() - cursor.selectionStart());
    return m_maxLength - kept;
}

void MultiLineTextBox::keyPressEvent(QKeyEvent *event)
{
    const bool enters = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                        || (!event->text().isEmpty() && event->text().at(0).isPrint());
    if (enters && room() < 1)
        return; // the box is full
    QPlainTextEdit::keyPressEvent(event);
}

void MultiLineTextBox::insertFromMimeData(const QMimeData *source)
{
    // As much of a pasted text as fits.
    const int fits = room();
    if (fits <= 0 || !source->hasText())
        return;
    textCursor().insertText(source->text().left(fits));
}

} // namespace qav
