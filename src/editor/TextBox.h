#pragma once

#include "generated/qav_export.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

namespace qav {

// The text boxes of the rule editor. Their limit holds for what the user
// types or pastes, not for texts that the program puts in: a rule loaded from
// the database shows as stored, however long, and comes back unchanged until
// the user edits it. Input that would make the text longer than the limit is
// refused; a longer stored text can still be shortened.

// A text box of one line.
class QAV_EXPORT LineTextBox : public QLineEdit
{
    Q_OBJECT
    // The program's text, never cut; hides QLineEdit's, which cuts at its own
    // limit.
    Q_PROPERTY(QString text READ text WRITE setText USER true)

public:
    explicit LineTextBox(QWidget *parent = nullptr);

    // The limit for typing; 0: none.
    void setMaxLength(int maxLength) { m_maxLength = maxLength; }
    int maxLength() const { return m_maxLength; }

    void setText(const QString &text);

private:
    class TypingLimit;
    friend class TypingLimit;

    int m_maxLength = 0;
    QString m_accepted; // the text before the edit being checked
};

// A text box of several lines. A text that was put in and not edited comes
// back exactly; typed line breaks follow the line breaks of the text put in
// (carriage return and line feed when it had none).
class QAV_EXPORT MultiLineTextBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MultiLineTextBox(QWidget *parent = nullptr);

    void setMaxLength(int maxLength) { m_maxLength = maxLength; }
    int maxLength() const { return m_maxLength; }

    QString text() const;
    void setText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // How many more characters the user may enter in place of the selection.
    int room() const;

    int m_maxLength = 0; // 0: no limit
    QString m_setText;
    QString m_lineBreak = QStringLiteral("\r\n");
};

} // namespace qav
