#pragma once

#include "data/Connection.h"
#include "qav-web/AlertSession.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace qavweb {

// The time limit of requests. A request that runs past its deadline is marked
// as timed out, and its session's running statement is ended from a control
// connection of its own ("kill <session>"), so the run stops at once instead
// of at the statement's end. A server that refuses the kill (SQL Server
// without the permission ALTER ANY CONNECTION) leaves the statement to end by
// itself; the request still answers as timed out.
class Watchdog
{
public:
    using Clock = std::chrono::steady_clock;

    // The control connection goes to `target`.
    explicit Watchdog(qav::ConnectionTarget target);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // Watches a run of session `sessionId` until finish(); sets `timedOut`
    // when the deadline passes first.
    quint64 watch(int sessionId, Clock::time_point deadline, std::atomic<bool> *timedOut);
    // Ends the watch; true when the deadline had passed (the kill, if any,
    // is over when this returns).
    bool finish(quint64 ticket);

    // What the last kill that failed said (for the service's log).
    QString lastKillError() const;

private:
    struct Watch
    {
        int sessionId;
        Clock::time_point deadline;
        std::atomic<bool> *timedOut;
        bool fired = false;
    };

    void loop();
    void fire(Watch &watch);

    qav::ConnectionTarget m_target;
    qav::Connection m_control;
    std::map<quint64, Watch> m_watches;
    quint64 m_nextTicket = 1;
    bool m_stopping = false;
    // When the loop wakes by itself next (max: only when told). A watch whose
    // deadline comes later needs no wake-up: the loop looks again then.
    Clock::time_point m_wakeAt = Clock::time_point::max();
    QString m_lastKillError;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

} // namespace qavweb
