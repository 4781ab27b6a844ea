#pragma once

#include "generated/qavdetail_export.h"
#include "platform/Platform.h"

namespace qav {

// The window system's services as Qt offers them: modal message boxes and
// pop-up menus, the application clipboard, detached processes, the beep and
// the event loop. Stateless; every control of a thread can share the one
// instance.
class QAVDETAIL_EXPORT QtPlatform : public Platform
{
public:
    static QtPlatform &instance();

    MessageAnswer messageBox(const QString &text, const QString &title, MessageIcon icon,
                             MessageButtons buttons) override;
    int popupMenu(const QList<MenuEntry> &entries, const QPoint &globalPos) override;
    void clearClipboard() override;
    void setClipboardText(const QString &text) override;

    // Starts the program detached with its arguments, no shell between.
    // Returns its process id; throws Error 53 "File not found" when it cannot
    // be started, Error 5 when no program is named.
    qint64 startProgram(const ProgramStart &start) override;

    void beep() override;
    void processEvents() override;
};

} // namespace qav
