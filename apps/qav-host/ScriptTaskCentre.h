#pragma once

#include "item/TaskCentreClient.h"
#include "qav-host/Trace.h"

#include <QList>
#include <QMap>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <memory>

namespace qavhost {

// A TaskCentre client for scripts, offered as "Iwcltcp.TCAPI" once the script
// installs it (until then a creation fails as on a workstation without
// TaskCentre). The script declares the servers it accepts, its tasks with
// their variables, and what the next calls do (return nothing, or fail); the
// client writes every creation, logon, task opened, variable set, queued task
// and release into the trace. Passwords are compared at a logon and never
// written anywhere.
class ScriptTaskCentre : public qav::taskcentre::ClientFactory
{
public:
    struct VariableDefinition
    {
        QString name;
        qint32 type = 0;
        qint32 flags = 1;
    };

    explicit ScriptTaskCentre(Trace &trace);
    ~ScriptTaskCentre() override;
    ScriptTaskCentre(const ScriptTaskCentre &) = delete;
    ScriptTaskCentre &operator=(const ScriptTaskCentre &) = delete;

    // Runs the words of a `taskcentre` script command; returns what is wrong
    // with them, or an empty text.
    QString command(const QStringList &words);
    // The outcomes queued for calls that never came, as a message, or empty.
    QString unusedOutcomes() const;

    void install();
    void addServer(const QString &server, const QString &user, const QString &password);
    void addTask(qint32 number, bool denied);
    void addVariable(qint32 task, const VariableDefinition &variable);

    QStringList classNames() const override;
    std::unique_ptr<qav::taskcentre::Client> createClient(const QString &className) override;

    // Used by the client's objects.
    Trace &trace() { return m_trace; }
    // Takes the outcome queued for the next call of that name: true when the
    // call is to return nothing, false when none is queued; throws qav::Error
    // when the call is to fail.
    bool takeOutcome(const QString &call);
    // Whether server, user and password are one of the declared servers.
    bool accepts(const QString &server, const QString &user, const QString &password) const;

    struct TaskDefinition
    {
        bool denied = false;
        QList<VariableDefinition> variables;
    };
    const TaskDefinition *task(qint32 number) const;

private:
    struct Server
    {
        QString server;
        QString user;
        QString password;
    };
    struct Outcome
    {
        bool nothing = false; // return nothing; otherwise fail with the text
        QString error;
    };

    Trace &m_trace;
    bool m_installed = false;
    int m_clients = 0;
    QList<Server> m_servers;
    QMap<qint32, TaskDefinition> m_tasks;
    QMap<QString, QQueue<Outcome>> m_outcomes; // by call name
};

} // namespace qavhost
