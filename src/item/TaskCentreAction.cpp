#include "item/TaskCentreAction.h"

#include "item/ActionText.h"
#include "item/ItemActions.h"
#include "item/TaskCentreClient.h"
#include "item/ctlAlertDetail.h"
#include "platform/TextRules.h"

#include <memory>

namespace qav::taskcentre {

namespace {

const QString Source = QLatin1String(ctlAlertDetail::LibraryName);
const QString ClientClass = QStringLiteral("Iwcltcp.TCAPI");

// An action that cannot go on; its text is the message the user sees.
[[noreturn]] void stop(const QString &message)
{
    throw Error(errors::TaskCentreStop, message, QStringLiteral("DoActionTaskCentre"));
}

} // namespace

// What an action names (the server alias, the task and two parameters) and
// the server definition that the alias stands for.
struct TaskCentreAction::Call
{
    QString alias, taskIdText, parameter1, parameter2;
    qint32 taskId = 0;
    QString server, user, password;
};

// The objects of the client for one action. Released in any case, the newest
// first: the members go in the reverse order of their declaration.
struct TaskCentreAction::Objects
{
    std::unique_ptr<Client> client;
    std::unique_ptr<Session> session;
    std::unique_ptr<Task> task;
    std::unique_ptr<Variables> variables;

    void release()
    {
        variables.reset();
        task.reset();
        session.reset();
        client.reset();
    }
};

TaskCentreAction::TaskCentreAction(ItemActions &site) : m_site(site)
{
}

bool TaskCentreAction::DoActionTaskCentre(QString &actionText)
{
    // The platform is the one taken when the action began, while the item
    // surely lived: the host may destroy the item during a wait of the
    // action, and the last pause comes after that.
    const PlatformSource platform = m_site.platform();
    Procedure proc = m_site.procedure(QStringLiteral("DoActionTaskCentre"));

    Call call;
    Objects objects;
    if (!readCall(proc, actionText, call) || !findServer(proc, call) || !openTask(proc, call, objects)
        || !queueTask(proc, call, objects))
        return false;
    const bool alive = proc.alive();
    objects.release();
    if (!alive)
        return false;
    platform().processEvents();
    return proc.alive();
}

// The alias, the task's number and the two parameters, in that order.
bool TaskCentreAction::readCall(Procedure &proc, QString &actionText, Call &call)
{
    QString text;
    if (!proc.step(100, [&] { text = actionText; }) || !proc.step(110, [&] { call.alias = NextParam(text); })
        || !proc.step(120, [&] { call.taskIdText = NextParam(text); })
        || !proc.step(130, [&] { call.parameter1 = NextParam(text); })
        || !proc.step(140, [&] { call.parameter2 = NextParam(text); }))
        return false;
    return proc.step(150, [&] {
        double number = 0;
        if (!text::parseNumber(call.taskIdText, &number))
            stop(QStringLiteral("Unable to convert TaskID value \"%1\" to a number.").arg(call.taskIdText));
        call.taskId = text::roundToRange<qint16>(number, Source);
    });
}

bool TaskCentreAction::findServer(Procedure &proc, Call &call)
{
    QString definition;
    if (!proc.step(160, [&] { definition = m_site.FetchTaskCentreServerAlias(call.alias); }))
        return false;
    return proc.step(170, [&] {
        if (definition.isEmpty())
            stop(QStringLiteral("Unknown TaskCentre server alias \"%1\" in General Lookup/Validation Table "
                                "QAV_TASKCENTRE_SERVERS")
                     .arg(call.alias));
        call.server = NextParam(definition);
        call.user = NextParam(definition);
        call.password = NextParam(definition);
    });
}

// Logs on and opens the task and its variables.
bool TaskCentreAction::openTask(Procedure &proc, Call &call, Objects &objects)
{
    return proc.step(180, [&] {
        if (!TaskCentreInstalled())
            stop(QStringLiteral("Unable to invoke TaskCentre.  Is it installed on this workstation?"));
    }) && proc.step(190, [&] {
        objects.client = createClient(ClientClass);
    }) && proc.step(200, [&] {
        objects.session = objects.client->Logon(1, call.server, call.user, call.password);
        if (!objects.session)
            stop(QStringLiteral("Unable to establish TaskCentre session.  Check Server, User, Password params."));
    }) && proc.step(210, [&] {
        objects.task = objects.session->OpenTaskItem(call.taskId);
        if (!objects.task)
            stop(QStringLiteral("TaskID \"%1\" does not exist or access denied.").arg(call.taskIdText));
    }) && proc.step(220, [&] {
        objects.variables = objects.task->GetVariables();
        if (!objects.variables)
            stop(QStringLiteral("Unable to access variables collection in TaskCentre API."));
    });
}

// Hands the task the record, the user and the parameters, and queues it.
bool TaskCentreAction::queueTask(Procedure &proc, const Call &call, Objects &objects)
{
    ctlAlertDetail &item = m_site.item();
    Variables &variables = *objects.variables;
    return proc.step(230, [&] { SetTCVar(variables, QStringLiteral("ID_FROM_QAV"), item.KeyValue()); })
           && proc.step(240, [&] { SetTCVar(variables, QStringLiteral("USER_FROM_QAV"), item.ImisUser()); })
           && proc.step(250, [&] { SetTCVar(variables, QStringLiteral("PARAM1_FROM_QAV"), call.parameter1); })
           && proc.step(260, [&] { SetTCVar(variables, QStringLiteral("PARAM2_FROM_QAV"), call.parameter2); })
           && proc.step(270, [&] { objects.task->QueueTask(); })
           && proc.step(280, [&] { item.platform().processEvents(); });
}

QString TaskCentreAction::NextParam(QString &psText)
{
    Procedure proc = m_site.procedure(QStringLiteral("NextParam"));
    QString field;
    proc.step(100, [&] { field = action::nextField(psText); });
    return field;
}

void TaskCentreAction::SetTCVar(Variables &variables, const QString &name, const QString &value)
{
    // From the last variable back: where several qualify, the one with the
    // highest index gets the value. Only input variables of the text type do.
    Procedure proc = m_site.procedure(QStringLiteral("SetTCVar"));
    qint32 index = -1;
    proc.step(100, [&] { index = variables.Count() - 1; });
    for (; index >= 0 && proc.alive(); --index) {
        bool done = false;
        proc.step(110, [&] {
            qint16 at = qint16(index);
            Variable *variable = variables.Item(at);
            if (!variable)
                throw Error(errors::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"),
                            Source);
            const qint32 flags = variable->VarFlags();
            if (variable->Name() == name && variable->VarType() == 0 && (flags == 1 || flags == 3)) {
                variable->setParameterValue(value);
                done = true;
            }
        });
        if (done)
            return;
    }
}

bool TaskCentreAction::TaskCentreInstalled()
{
    Procedure proc = m_site.procedure(QStringLiteral("TaskCentreInstalled"));
    return proc.step(100, [&] { createClient(ClientClass).reset(); });
}

} // namespace qav::taskcentre
