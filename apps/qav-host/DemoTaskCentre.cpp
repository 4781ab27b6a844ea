/*
 * Plays the TaskCentre client inside the process through a chain of small objects: the factory
 * makes a client, its logon a session, the session a task, and the task hands out its variables.
 * Setting variables only stores text; queuing the task turns them into one line for the report
 * callback. The callback is owned by DemoTaskCentre and passed down by reference, so the factory
 * object must outlive every client, session and task made from it.
 */
#include "qav-host/DemoTaskCentre.h"

#include <QList>
#include <QStringList>

#include <utility>

using namespace Qt::Literals::StringLiterals;
namespace tc = qav::taskcentre;

namespace qavhost {

namespace {

const QString ClassName = u"Iwcltcp.TCAPI"_s;

class DemoVariable : public tc::Variable
{
public:
    explicit DemoVariable(QString name) : m_name(std::move(name)) {}
    QString Name() const override { return m_name; }
    qint32 VarType() const override { return 0; }
    qint32 VarFlags() const override { return 1; } // a parameter of the task
    void setParameterValue(const QString &value) override { m_value = value; }
    QString value() const { return m_value; }

private:
    QString m_name;
    QString m_value;
};

// A view onto the list inside a DemoTask, not a copy: values set through it are the ones QueueTask
// reports. It must not be used after its task is gone.
class DemoVariables : public tc::Variables
{
public:
    explicit DemoVariables(QList<DemoVariable> *variables) : m_variables(variables) {}
    qint32 Count() const override { return qint32(m_variables->size()); }
    tc::Variable *Item(qint16 &index) override
    {
        // Indexes start at 0, so with four variables 0 to 3 are valid and -1 or 4 gives null. The
        // pointer stays owned by the task's list.
        return index >= 0 && index < m_variables->size() ? &(*m_variables)[index] : nullptr;
    }

private:
    QList<DemoVariable> *m_variables;
};

class DemoTask : public tc::Task
{
public:
    DemoTask(QString server, qint32 number, const DemoTaskCentre::Report &report)
        : m_server(std::move(server)),
          m_number(number),
          m_report(report)
    {
        // The list is filled only here, so pointers handed out by Item stay valid while the task
        // lives. The order fixes the indexes: ID_FROM_QAV is 0, PARAM2_FROM_QAV is 3.
        for (const QString &name : {u"ID_FROM_QAV"_s, u"USER_FROM_QAV"_s, u"PARAM1_FROM_QAV"_s, u"PARAM2_FROM_QAV"_s})
            m_variables.append(DemoVariable(name));
    }
    std::unique_ptr<tc::Variables> GetVariables() override { return std::make_unique<DemoVariables>(&m_variables); }
    void QueueTask() override
    {
        QStringList values;
        for (const DemoVariable &variable : std::as_const(m_variables))
            values << variable.Name() + u'=' + variable.value();
        // Server and values go in with one arg call, so a "%3" inside the server name is not taken
        // for a place marker. A variable never set shows as its name and "=".
        m_report(u"TaskCentre (demo): task %1 on %2 queued with %3"_s.arg(m_number).arg(m_server, values.join(u", ")));
    }

private:
    QString m_server;
    qint32 m_number;
    const DemoTaskCentre::Report &m_report;
    QList<DemoVariable> m_variables;
};

class DemoSession : public tc::Session
{
public:
    DemoSession(QString server, const DemoTaskCentre::Report &report) : m_server(std::move(server)), m_report(report) {}
    std::unique_ptr<tc::Task> OpenTaskItem(qint32 &taskId) override
    {
        return std::make_unique<DemoTask>(m_server, taskId, m_report);
    }

private:
    QString m_server;
    const DemoTaskCentre::Report &m_report;
};

class DemoClient : public tc::Client
{
public:
    explicit DemoClient(const DemoTaskCentre::Report &report) : m_report(report) {}
    // The version number, user and password go unused; only the server name is kept, for the
    // report.
    std::unique_ptr<tc::Session> Logon(qint16, QString &server, QString &, QString &) override
    {
        return std::make_unique<DemoSession>(server, m_report);
    }

private:
    const DemoTaskCentre::Report &m_report;
};

} // namespace

DemoTaskCentre::DemoTaskCentre(Report report) : m_report(std::move(report))
{
    // Registered after m_report is in place, since a client may be asked for from then on.
    tc::registerFactory(this);
}

DemoTaskCentre::~DemoTaskCentre()
{
    // Takes back the pointer given in the constructor, which would otherwise outlast this object.
    tc::unregisterFactory(this);
}

QStringList DemoTaskCentre::classNames() const
{
    return {ClassName};
}

std::unique_ptr<tc::Client> DemoTaskCentre::createClient(const QString &className)
{
    // Null means that this factory does not serve the class; the letter case of the name does not
    // matter.
    if (className.compare(ClassName, Qt::CaseInsensitive) != 0)
        return nullptr;
    return std::make_unique<DemoClient>(m_report);
}

} // namespace qavhost
