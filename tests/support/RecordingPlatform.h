#pragma once

#include "platform/Platform.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace qav::test {

// A Platform that records every call and answers from queues, for tests that
// drive the libraries in-process. A message box with a choice and no queued
// answer fails the test loudly (std::logic_error) instead of guessing.
class RecordingPlatform : public Platform
{
public:
    struct Box
    {
        QString text;
        QString title;
        MessageIcon icon;
        MessageButtons buttons;
        MessageAnswer answer;
    };
    struct Menu
    {
        QList<MenuEntry> entries;
        int choice;
    };

    QList<Box> boxes;
    QList<Menu> menus;
    QStringList events; // every call in order: "box:<title>", "menu", "clipboard:clear", "clipboard:<text>", ...
    QQueue<MessageAnswer> answers;
    QQueue<int> menuChoices;
    qint64 nextTaskId = 1;
    QString clipboard;
    // Run inside a message box (after it is recorded) and inside a pause, as
    // other events of the window system would run there.
    std::function<void()> duringMessageBox;
    std::function<void()> duringPause;

    MessageAnswer messageBox(const QString &text, const QString &title, MessageIcon icon,
                             MessageButtons buttons) override
    {
        MessageAnswer answer = MessageAnswer::Ok;
        if (buttons != MessageButtons::Ok) {
            if (answers.isEmpty())
                throw std::logic_error("message box with a choice and no queued answer: " + title.toStdString());
            answer = answers.dequeue();
        }
        boxes.append({text, title, icon, buttons, answer});
        events.append(QStringLiteral("box:") + title);
        if (duringMessageBox)
            duringMessageBox();
        return answer;
    }

    int popupMenu(const QList<MenuEntry> &entries, const QPoint &) override
    {
        const int choice = menuChoices.isEmpty() ? -1 : menuChoices.dequeue();
        menus.append({entries, choice});
        events.append(QStringLiteral("menu"));
        return choice;
    }

    void clearClipboard() override
    {
        clipboard.clear();
        events.append(QStringLiteral("clipboard:clear"));
    }

    void setClipboardText(const QString &text) override
    {
        clipboard = text;
        events.append(QStringLiteral("clipboard:") + text);
    }

    QList<ProgramStart> starts;
    // Thrown by the next program start instead of starting it.
    std::optional<Error> startFailure;

    qint64 startProgram(const ProgramStart &start) override
    {
        starts.append(start);
        events.append(QStringLiteral("start:") + start.commandLine);
        if (startFailure) {
            const Error failure = *startFailure;
            startFailure.reset();
            throw failure;
        }
        return nextTaskId;
    }

    void beep() override { events.append(QStringLiteral("beep")); }
    void processEvents() override
    {
        if (duringPause)
            duringPause();
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const Box &box : boxes)
            texts.append(box.text);
        return texts;
    }
};

} // namespace qav::test
