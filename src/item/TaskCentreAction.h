#pragma once

#include "platform/Procedure.h"

#include <QString>

namespace qav {
class ItemActions;
}

namespace qav::taskcentre {

class Variables;

// The TaskCentre kind of an alert item's action: it logs on to the server that
// the container names for the action's alias, opens the task by its number,
// hands it the alert's key value, the user and two parameters as task
// variables, and queues it, through the client of TaskCentreClient.h. Every
// client object lives for one action only.
class TaskCentreAction
{
public:
    explicit TaskCentreAction(ItemActions &site);

    // True when the task was queued. Any stop or failure is shown once and
    // ends the action. The text is not changed.
    bool DoActionTaskCentre(QString &actionText);

private:
    struct Call;
    struct Objects;

    // The steps of the action; each ends the action when it fails.
    bool readCall(Procedure &proc, QString &actionText, Call &call);
    bool findServer(Procedure &proc, Call &call);
    bool openTask(Procedure &proc, Call &call, Objects &objects);
    bool queueTask(Procedure &proc, const Call &call, Objects &objects);

    QString NextParam(QString &psText);
    void SetTCVar(Variables &variables, const QString &name, const QString &value);
    bool TaskCentreInstalled();

    ItemActions &m_site;
};

} // namespace qav::taskcentre
