#pragma once

#include "platform/Platform.h"
#include "qav-host/Trace.h"

#include <QQueue>
#include <QString>

#include <functional>

namespace qavhost {

// The window-system services as the scripted host gives them: every message
// box, menu, clipboard write, beep and program start goes into the trace, and
// the answers come from what the script queued. A box that offers a choice, or
// a menu, with nothing queued for it stops the script (through `fail`).
class ScriptPlatform : public qav::Platform
{
public:
    ScriptPlatform(Trace &trace, std::function<void(const QString &)> fail);

    // Script-side queues.
    void queueAnswer(qav::MessageAnswer answer) { m_answers.enqueue(answer); }
    // A menu choice: an entry's index, its caption (without "&"), or none.
    void queueMenuChoice(const QString &choice) { m_menuChoices.enqueue(choice); }
    // The outcome of the next program start: a task id, or an error text.
    void queueProgramResult(const QString &result) { m_programResults.enqueue(result); }
    int pendingAnswers() const { return int(m_answers.size()); }
    int pendingMenuChoices() const { return int(m_menuChoices.size()); }

    qav::MessageAnswer messageBox(const QString &text, const QString &title, qav::MessageIcon icon,
                                  qav::MessageButtons buttons) override;
    int popupMenu(const QList<qav::MenuEntry> &entries, const QPoint &globalPos) override;
    void clearClipboard() override;
    void setClipboardText(const QString &text) override;
    qint64 startProgram(const qav::ProgramStart &start) override;
    void beep() override;
    void processEvents() override;

private:
    Trace &m_trace;
    std::function<void(const QString &)> m_fail;
    QQueue<qav::MessageAnswer> m_answers;
    QQueue<QString> m_menuChoices;
    QQueue<QString> m_programResults;
    qint64 m_nextTaskId = 1001;
};

} // namespace qavhost
