#pragma once

#include "data/Connection.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace qavhost {

class MainWindow;
class UnattendedPlatform;

// A run that nobody watches gives up when it has not ended by then (a dialog
// outside the controls waiting for a person, a keyring asking to be
// unlocked): every event loop ends and the run fails.
class TimeLimit
{
public:
    explicit TimeLimit(std::chrono::seconds limit);

    bool passed() const { return m_passed; }
    QString reason() const;

private:
    std::chrono::seconds m_limit;
    QTimer m_timer;
    bool m_passed = false;
};

// The desktop window takes its own picture once the panel shows the current
// record, and the run ends. Nobody is there to answer a message box or a
// dialog: a box fails the run (the platform has named it on stderr), and so do
// values that cannot connect. `fail` reports a failure and gives the exit code.
int takeScreenshot(MainWindow &window, const qav::ConnectionTarget &target, const UnattendedPlatform &platform,
                   const TimeLimit &limit, const QString &path, const std::function<int(const QString &)> &fail);

} // namespace qavhost
