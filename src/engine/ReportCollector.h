#pragma once

#include "generated/qavcore_export.h"
#include "platform/Platform.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace qav {

// The platform of a program that runs the rules without a screen (the web
// service, the rule tools): where the panel would show a message box, the
// text is kept, on one line, so that a run of the rules (AlertRun) hands it
// back with the rule it belongs to. Boxes that ask are answered No: such a
// program never clears a reminder. No program is ever started.
class QAVCORE_EXPORT ReportCollector : public HeadlessPlatform
{
public:
    // `program` names the program in the error of a start that is refused.
    explicit ReportCollector(QString program) : m_program(std::move(program)) {}

    QStringList pending; // the texts of the boxes not yet taken

    // The pending texts, leaving none.
    QStringList take();

    MessageAnswer messageBox(const QString &text, const QString &title, MessageIcon icon,
                             MessageButtons buttons) override;
    qint64 startProgram(const ProgramStart &start) override;

private:
    QString m_program;
};

} // namespace qav
