#pragma once

#include "platform/Platform.h"
#include "platform/Procedure.h"
#include "platform/SqlText.h"

#include <QString>

class ctlAlertDetail;

namespace qav {

// The three kinds of action of one alert item, as far as they are not the
// widget: the SQL kind, which the item's container runs; the program launch;
// and the TaskCentre kind (TaskCentreAction). PerformAction, the widget's
// procedure, chooses the kind and reports the outcome.
//
// The item is read when a step needs it (its number, key value, user and
// container), never before: a wait inside an action lets other events run,
// which may fill the item anew or destroy it. Every use of the item is inside
// a step that the item guards.
class ItemActions
{
public:
    // The platform is the item's source of the moment; the reporter is the
    // item's standard error report and lives as long as the item.
    ItemActions(ctlAlertDetail &item, PlatformSource platform, const ErrorReporter &reporter);

    ctlAlertDetail &item() const { return m_item; }
    const PlatformSource &platform() const { return m_platform; }
    // A procedure of the item with the standard error report, skipped once
    // the item is gone.
    Procedure procedure(const QString &name) const;

    // The services of the object that contains the item, asked for by
    // operation name so that the item depends on no container's type.
    // Whose rules read the SQL that the container runs.
    sql::Dialect containerDialect() const;
    // The server definition of a TaskCentre alias; throws Error (438) when
    // the container does not offer the lookup.
    QString FetchTaskCentreServerAlias(QString &alias) const;

    // Each returns true when the action was launched.
    bool DoActionParentSQL(QString &psRunCommand);
    bool DoActionLaunch(const QString &actionText, bool replaceId);
    bool DoActionTaskCentre(QString &actionText);

private:
    ctlAlertDetail &m_item;
    PlatformSource m_platform;
    const ErrorReporter &m_reporter;
};

} // namespace qav
