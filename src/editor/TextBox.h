#pragma once

#include "qav_export.h"

#include <QPlainTextEdit>
#include <QString>

namespace qav {

// A text box of several lines whose limit holds for what the user types or
// pastes, not for texts that the program puts in: a rule loaded from the
// database shows as stored, however long. A text that was put in and not
// edited comes back exactly; typed line breaks follow the line breaks of the
// text put in (carriage return and line feed when it had none).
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
