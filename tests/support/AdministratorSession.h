#pragma once

#include "hosting/HostedControl.h"

#include <QObject>
#include <QString>

namespace qav::test {

// Answers a control's GetValue as a host does for the system administrator
// ("sa") working on the iMIS database at `server`.
inline void answerAsAdministrator(HostedControl &control, const QString &server)
{
    QObject::connect(&control, &HostedControl::GetValue, &control, [server](const QString &field, QString &value) {
        if (field == QStringLiteral("lvSession.SQLHostName"))
            value = server;
        else if (field == QStringLiteral("lvSession.SQLDatabase"))
            value = QStringLiteral("IMIS");
        else if (field == QStringLiteral("lvSession.UserId"))
            value = QStringLiteral("sa");
    });
}

} // namespace qav::test
