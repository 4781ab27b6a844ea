#pragma once

#include "platform/Error.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

namespace qav {

enum class MessageIcon { None, Critical, Question, Exclamation, Information };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// A program to start: the command text as the user sees it, and the program
// and its arguments as they are started, without a shell.
struct ProgramStart
{
    QString commandLine;
    QString program;
    QStringList arguments;
};

struct MenuEntry
{
    QString caption; // "&" marks the access key
    bool enabled = true;
};

// The services of the window system that the controls use and that a test or a
// stand-in host must be able to watch and answer: modal message boxes, pop-up
// menus, the clipboard, starting a program, the beep and letting pending window
// messages run. The libraries call only this interface; the real implementation
// is QtPlatform, tests and the stand-in host record the calls and give answers.
class Platform
{
public:
    virtual ~Platform() = default;

    // A modal message box. The caller passes the title it wants shown (the
    // library's default title where it gives none of its own).
    virtual MessageAnswer messageBox(const QString &text, const QString &title, MessageIcon icon,
                                     MessageButtons buttons)
        = 0;

    // Pops a menu up at a global position and waits; returns the index of the
    // chosen entry, or -1 when the menu was dismissed.
    virtual int popupMenu(const QList<MenuEntry> &entries, const QPoint &globalPos) = 0;

    virtual void clearClipboard() = 0;
    virtual void setClipboardText(const QString &text) = 0;

    // Starts a program with its arguments directly (no shell), its window
    // shown normally. Returns a task identifier, 0 when nothing was started;
    // throws Error when the start fails outright (program not found, ...).
    virtual qint64 startProgram(const ProgramStart &start) = 0;

    virtual void beep() = 0;

    // Lets pending window messages run, nested events included.
    virtual void processEvents() = 0;
};

// Where a control finds the window-system services each time it needs them.
// A control that asks here keeps no pointer to a platform, so a host that
// changes the platform of a running library and destroys the old one leaves
// nothing behind that points at it.
using PlatformSource = std::function<Platform &()>;

// A source that always gives the one platform; whoever makes it keeps that
// platform alive as long as the source is used.
inline PlatformSource fixedPlatform(Platform &platform)
{
    return [&platform]() -> Platform & { return platform; };
}

// A platform without a screen, for programs that run the controls headless:
// no menu entry is ever chosen, the clipboard and the speaker are left alone,
// no program is started and there are no window messages to let run. What
// becomes of a message box is the program's own choice.
class HeadlessPlatform : public Platform
{
public:
    int popupMenu(const QList<MenuEntry> &, const QPoint &) override { return -1; }
    void clearClipboard() override {}
    void setClipboardText(const QString &) override {}
    qint64 startProgram(const ProgramStart &) override { return 0; }
    void beep() override {}
    void processEvents() override {}
};

inline QString messageIconName(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return QStringLiteral("None");
    case MessageIcon::Critical: return QStringLiteral("Critical");
    case MessageIcon::Question: return QStringLiteral("Question");
    case MessageIcon::Exclamation: return QStringLiteral("Exclamation");
    case MessageIcon::Information: return QStringLiteral("Information");
    }
    return {};
}

inline QString messageButtonsName(MessageButtons buttons)
{
    return buttons == MessageButtons::YesNo ? QStringLiteral("YesNo") : QStringLiteral("Ok");
}

inline QString messageAnswerName(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok: return QStringLiteral("Ok");
    case MessageAnswer::Yes: return QStringLiteral("Yes");
    case MessageAnswer::No: return QStringLiteral("No");
    }
    return {};
}

} // namespace qav
