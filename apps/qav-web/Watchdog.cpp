/*
 * Runs one thread that sleeps until the nearest deadline among the watched requests, then marks
 * the overdue ones and kills their statements. Request threads add a watch with watch() and must
 * take it out with finish() while the flag they passed still exists. One mutex guards the watches,
 * the wake-up time and the last error; the thread gives it up only while it waits.
 */
#include "qav-web/Watchdog.h"

#include "platform/Error.h"

namespace qavweb {

Watchdog::Watchdog(qav::ConnectionTarget target) : m_target(std::move(target))
{
    m_thread = std::thread([this] { loop(); });
}

Watchdog::~Watchdog()
{
    {
        // Set under the mutex, so the loop cannot test the flag, miss the notification and then
        // sleep on.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

quint64 Watchdog::watch(int sessionId, Clock::time_point deadline, std::atomic<bool> *timedOut)
{
    quint64 ticket = 0;
    bool earlier = false;
    {
        std::lock_guard lock(m_mutex);
        ticket = m_nextTicket++;
        m_watches.emplace(ticket, Watch{sessionId, deadline, timedOut});
        earlier = deadline < m_wakeAt;
    }
    // Every request has the same limit, so this is seldom needed: a thread
    // woken for every request would cost each request a context switch.
    if (earlier)
        m_changed.notify_all();
    return ticket;
}

bool Watchdog::finish(quint64 ticket)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_watches.find(ticket);
    if (found == m_watches.end())
        return false;
    const bool fired = found->second.fired;
    m_watches.erase(found);
    return fired;
}

QString Watchdog::lastKillError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastKillError;
}

void Watchdog::loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        Clock::time_point next = Clock::time_point::max();
        const Clock::time_point now = Clock::now();
        for (auto &[ticket, watch] : m_watches) {
            // A fired watch stays in the map until finish(); without this test each wake-up would
            // kill it again.
            if (watch.fired)
                continue;
            if (watch.deadline <= now)
                fire(watch); // under the lock: the run cannot finish and start another meanwhile
            else
                next = std::min(next, watch.deadline);
        }
        m_wakeAt = next;
        if (next == Clock::time_point::max())
            m_changed.wait(lock);
        else
            m_changed.wait_until(lock, next);
    }
}

// Called with the mutex held. The flag is set before the kill, so the request counts as timed out
// even if the kill fails or the session number is not positive.
void Watchdog::fire(Watch &watch)
{
    watch.fired = true;
    watch.timedOut->store(true);
    if (watch.sessionId <= 0)
        return;
    try {
        if (!m_control.isOpen()) {
            qav::ConnectionSettings settings;
            settings.target = m_target;
            settings.applicationName = QStringLiteral("QAV web watchdog");
            m_control.open(settings);
        }
        m_control.execute(QStringLiteral("kill ") + QString::number(watch.sessionId));
    } catch (const qav::Error &error) {
        m_lastKillError = error.description();
    }
}

} // namespace qavweb
