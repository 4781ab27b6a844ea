/*
 * Stands in for the user and the desktop while a script runs. Controls call these methods; each
 * answer is taken from the front of a queue that script commands filled earlier, checked against
 * what the box or menu really offers, and written to the trace. A wrong or missing answer goes to
 * the fail callback before any event is written. The returns after that callback matter only if it
 * comes back, which ScriptRunner::fail does not.
 */
#include "qav-host/ScriptPlatform.h"

#include <QCoreApplication>
#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

using namespace qav;

ScriptPlatform::ScriptPlatform(Trace &trace, std::function<void(const QString &)> fail)
    : m_trace(trace),
      m_fail(std::move(fail))
{
}

MessageAnswer ScriptPlatform::messageBox(const QString &text, const QString &title, MessageIcon icon,
                                         MessageButtons buttons)
{
    MessageAnswer answer = MessageAnswer::Ok;
    // A box with only an OK button is answered without touching the queue, so a queued Yes or No
    // stays in place for the next box that asks a question.
    if (buttons != MessageButtons::Ok) {
        if (m_answers.isEmpty()) {
            m_fail(QStringLiteral("message box \"%1\" (%2) needs an answer; queue one with 'answer' before it appears")
                       .arg(title, messageButtonsName(buttons)));
            return MessageAnswer::No;
        }
        answer = m_answers.dequeue();
        const bool offered
            = buttons == MessageButtons::YesNo && (answer == MessageAnswer::Yes || answer == MessageAnswer::No);
        if (!offered) {
            m_fail(QStringLiteral("message box \"%1\" offers %2, not the queued answer %3")
                       .arg(title, messageButtonsName(buttons), messageAnswerName(answer)));
            return MessageAnswer::No;
        }
    }
    m_trace.write({{u"event"_s, u"MessageBox"_s},
                   {u"text"_s, text},
                   {u"title"_s, title},
                   {u"icon"_s, messageIconName(icon)},
                   {u"buttons"_s, messageButtonsName(buttons)},
                   {u"answer"_s, messageAnswerName(answer)}});
    return answer;
}

int ScriptPlatform::popupMenu(const QList<MenuEntry> &entries, const QPoint &)
{
    QJsonArray traced;
    for (const MenuEntry &entry : entries)
        traced.append(QJsonObject{{u"caption"_s, entry.caption}, {u"enabled"_s, entry.enabled}});
    if (m_menuChoices.isEmpty()) {
        m_fail(QStringLiteral("a pop-up menu appeared with no choice queued; queue one with 'choose'"));
        return -1;
    }
    const QString choice = m_menuChoices.dequeue();
    int index = -1;
    // "none" keeps -1, the result for a menu closed without a choice, and is no failure. Any other
    // text is tried as a zero-based index first, so "2" means the third entry even if some caption
    // reads "2".
    if (choice != u"none") {
        bool isNumber = false;
        index = choice.toInt(&isNumber);
        if (!isNumber) {
            index = -1;
            for (int i = 0; i < entries.size(); ++i) {
                // Captions are compared without their mnemonic marks, case-sensitively: "Open"
                // finds "&Open". The loop runs on after a match, so the last of several equal
                // captions is taken.
                if (QString(entries.at(i).caption).remove(u'&') == choice)
                    index = i;
            }
        }
        // Catches a caption that was not found, still -1 here, as well as a number out of range, a
        // negative one included.
        if (index < 0 || index >= entries.size()) {
            m_fail(QStringLiteral("the pop-up menu has no entry \"%1\"").arg(choice));
            return -1;
        }
        if (!entries.at(index).enabled) {
            m_fail(QStringLiteral("the pop-up menu entry \"%1\" is disabled").arg(choice));
            return -1;
        }
    }
    m_trace.write(
        {{u"event"_s, u"PopupMenu"_s},
         {u"entries"_s, traced},
         {u"choice"_s, index < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(QString(entries.at(index).caption))}});
    return index;
}

// Only the trace records the clipboard calls; the system clipboard is left alone, so a run neither
// changes it nor depends on it.
void ScriptPlatform::clearClipboard()
{
    m_trace.write({{u"event"_s, u"Clipboard"_s}, {u"action"_s, u"clear"_s}});
}

void ScriptPlatform::setClipboardText(const QString &text)
{
    m_trace.write({{u"event"_s, u"Clipboard"_s}, {u"action"_s, u"set"_s}, {u"text"_s, text}});
}

qint64 ScriptPlatform::startProgram(const ProgramStart &start)
{
    // Nothing queued leaves an empty text, which is neither a number nor an error: the start then
    // succeeds with a generated id.
    const QString result = m_programResults.isEmpty() ? QString() : m_programResults.dequeue();
    bool isNumber = false;
    const qint64 queuedTask = result.toLongLong(&isNumber);
    QJsonObject event{{u"event"_s, u"StartProgram"_s},
                      {u"commandLine"_s, start.commandLine},
                      {u"program"_s, start.program},
                      {u"arguments"_s, QJsonArray::fromStringList(start.arguments)}};
    if (!result.isEmpty() && !isNumber) {
        event.insert(u"error"_s, result);
        // Written before the throw, so that a start which fails is in the trace too.
        m_trace.write(event);
        throw Error(53, result, QStringLiteral("QAVDetail"));
    }
    // A queued id does not advance the counter: starts with nothing, "7" and nothing queued return
    // 1001, 7 and 1002.
    const qint64 task = isNumber ? queuedTask : m_nextTaskId++;
    event.insert(u"task"_s, task);
    m_trace.write(event);
    return task;
}

void ScriptPlatform::beep()
{
    m_trace.write({{u"event"_s, u"Beep"_s}});
}

void ScriptPlatform::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace qavhost
