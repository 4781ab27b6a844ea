#include "editor/TextBox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QValidator>

#include <algorithm>
#include <limits>

namespace qav {

namespace {

// Qt's word wrapping looks for the next break point from the start of every
// line it lays out, so a run of characters without one costs the square of
// its length: a megabyte takes minutes. A run longer than a line wraps
// anywhere in either mode, so a box that holds a run longer than this wraps
// anywhere throughout, and ordinary texts keep their word wrapping.
constexpr qsizetype LongestWordWrappedRun = 500;

// The most characters between two places where a line may break.
qsizetype longestUnbrokenRun(const QString &text)
{
    if (text.size() <= LongestWordWrappedRun)
        return text.size();
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0;
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
        longest = std::max(longest, at - last);
        last = at;
    }
    return std::max(longest, text.size() - last);
}

} // namespace

// Keeps typed and pasted input within the limit: of an insertion, as much as
// fits; a stored text longer than the limit may only be shortened. The
// program's own texts pass (LineTextBox::setText makes them the text before
// the edit).
class LineTextBox::TypingLimit : public QValidator
{
public:
    explicit TypingLimit(LineTextBox *box) : QValidator(box), m_box(box) {}

    State validate(QString &input, int &pos) const override
    {
        const qsizetype limit = m_box->m_maxLength;
        const QString &before = m_box->m_accepted;
        if (limit <= 0 || input.size() <= limit || input == before)
            return Acceptable;
        if (before.size() > limit)
            return input.size() < before.size() ? Acceptable : Invalid;
        // The inserted text ends at the cursor.
        const qsizetype excess = input.size() - limit;
        if (pos < excess)
            return Invalid;
        input.remove(pos - excess, excess);
        pos -= int(excess);
        return input == before ? Invalid : Acceptable;
    }

private:
    const LineTextBox *m_box;
};

LineTextBox::LineTextBox(QWidget *parent) : QLineEdit(parent)
{
    QLineEdit::setMaxLength(std::numeric_limits<int>::max());
    setValidator(new TypingLimit(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { m_accepted = text; });
}

void LineTextBox::setText(const QString &text)
{
    m_accepted = text;
    QLineEdit::setText(text);
}

MultiLineTextBox::MultiLineTextBox(QWidget *parent) : QPlainTextEdit(parent)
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
    const QTextOption::WrapMode wrap = longestUnbrokenRun(text) > LongestWordWrappedRun
                                           ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != wrap) {
        clear(); // the text shown so far is not laid out again in the new mode
        setWordWrapMode(wrap);
    }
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
