#pragma once

#include "item/TaskCentreClient.h"

#include <QString>

#include <functional>

namespace qavhost {

// A stand-in for the TaskCentre client in the desktop demo, where no real
// TaskCentre server is at hand: it accepts any logon, opens any task with the
// four variables that alert actions set, and, when a task is queued, tells
// the host what a real server would have been asked to run. It is offered as
// "Iwcltcp.TCAPI" only while it is installed (qav-host --demo-taskcentre).
class DemoTaskCentre : public qav::taskcentre::ClientFactory
{
public:
    using Report = std::function<void(const QString &text)>;

    explicit DemoTaskCentre(Report report);
    ~DemoTaskCentre() override;
    DemoTaskCentre(const DemoTaskCentre &) = delete;
    DemoTaskCentre &operator=(const DemoTaskCentre &) = delete;

    QStringList classNames() const override;
    std::unique_ptr<qav::taskcentre::Client> createClient(const QString &className) override;

private:
    Report m_report;
};

} // namespace qavhost
