#pragma once

#include "platform/Platform.h"

#include <QString>

#include <functional>

namespace qavhost {

// The window-system services for a run that nobody watches, such as the
// desktop window taking its own picture. Nobody can answer a message box, so
// every box is refused: its title and text go to `report` and the run counts
// as failed. The control that asked gets the answer that changes nothing (No
// where there is a choice, otherwise OK) and goes on to its end. Menus, the
// clipboard, programs and the beep are those of a headless run.
class UnattendedPlatform : public qav::HeadlessPlatform
{
public:
    explicit UnattendedPlatform(std::function<void(const QString &)> report);

    qav::MessageAnswer messageBox(const QString &text, const QString &title, qav::MessageIcon icon,
                                  qav::MessageButtons buttons) override;

    bool refusedABox() const { return m_refused; }

private:
    std::function<void(const QString &)> m_report;
    bool m_refused = false;
};

} // namespace qavhost
