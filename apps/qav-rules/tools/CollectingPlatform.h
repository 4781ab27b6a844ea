#pragma once

#include "Platform.h"

#include <QStringList>

namespace qavrules {

// Where the panel would show a message box, the tools keep the message to
// report it with the rule it belongs to. Boxes that ask are answered No: the
// tools never clear a reminder. No program is ever started.
class CollectingPlatform : public qav::HeadlessPlatform
{
public:
    QStringList pending; // messages since the last rule finished

    qav::MessageAnswer messageBox(const QString &text, const QString &, qav::MessageIcon,
                                  qav::MessageButtons buttons) override
    {
        pending.append(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        return buttons == qav::MessageButtons::YesNo ? qav::MessageAnswer::No : qav::MessageAnswer::Ok;
    }
    qint64 startProgram(const qav::ProgramStart &) override
    {
        throw qav::Error(53, QStringLiteral("qav-rules starts no programs"), QStringLiteral("qav-rules"));
    }
};

} // namespace qavrules
