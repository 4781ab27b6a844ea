#pragma once

#include "hosting/HostedControl.h"
#include "panel/ctlQAV.h"

#include <QMap>
#include <QPointer>

namespace qav::test {

// An alert panel as a host makes it: the session values of a clerk (system
// level 5, host version 20.2.66) looking at one record, answered through
// GetValue. A host may destroy the panel at any time; what is left of it goes
// with the harness.
class SessionPanel
{
public:
    explicit SessionPanel(const QString &server, const QString &currentId = QStringLiteral("1001"))
        : session{{QStringLiteral("lvSession.SQLHostName"), server},
                  {QStringLiteral("lvSession.SQLDatabase"), QStringLiteral("IMIS")},
                  {QStringLiteral("lvSession.SQLUserId"), QStringLiteral("qav")},
                  {QStringLiteral("lvSession.LevelSystem"), QStringLiteral("5")},
                  {QStringLiteral("lvSession.UserId"), QStringLiteral("CLERK")},
                  {QStringLiteral("lvSession.MasterVersion"), QStringLiteral("20.2.66")},
                  {QStringLiteral("lvSession.CurrentId"), currentId}},
          panel(new ctlQAV)
    {
        QObject::connect(panel, &HostedControl::GetValue, panel,
                         [this](const QString &field, QString &value) { value = session.value(field); });
    }
    ~SessionPanel() { delete panel; }
    SessionPanel(const SessionPanel &) = delete;
    SessionPanel &operator=(const SessionPanel &) = delete;

    // The host's notice that the record may have changed, with the refresh
    // forced.
    void forcedRefresh()
    {
        QMetaObject::invokeMethod(panel, "NotifyListener", Qt::DirectConnection, Q_ARG(QString, "nNewId"),
                                  Q_ARG(QString, "1"), Q_ARG(QString, ""), Q_ARG(QString, ""), Q_ARG(QString, ""));
    }

    QMap<QString, QString> session;
    QPointer<ctlQAV> panel;
};

} // namespace qav::test
