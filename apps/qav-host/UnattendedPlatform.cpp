/*
 * Answers message boxes in place of a user: it notes the refusal, reports the text and returns a
 * fixed answer at once.
 */
#include "qav-host/UnattendedPlatform.h"

#include "platform/TextRules.h"

namespace qavhost {

UnattendedPlatform::UnattendedPlatform(std::function<void(const QString &)> report) : m_report(std::move(report))
{
}

qav::MessageAnswer UnattendedPlatform::messageBox(const QString &text, const QString &title, qav::MessageIcon,
                                                  qav::MessageButtons buttons)
{
    // Set before the report runs, so refusedABox is already true inside it; nothing here resets
    // it.
    m_refused = true;
    const QString lines = qav::text::lineFeeds(text);
    m_report(QStringLiteral("a message box needs someone to answer it, and nobody is there: \"%1\" (%2)\n%3")
                 .arg(title, qav::messageButtonsName(buttons), lines));
    return buttons == qav::MessageButtons::YesNo ? qav::MessageAnswer::No : qav::MessageAnswer::Ok;
}

} // namespace qavhost
