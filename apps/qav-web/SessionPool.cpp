/*
 * Lends a fixed set of database sessions to requests through Lease objects. open() fills the pool
 * without locking, so it must finish before other threads call acquire(). acquire() takes a free
 * session under the mutex or waits for one; the Lease's destructor gives it back through
 * release(), so the pool must outlive its leases.
 */
#include "qav-web/SessionPool.h"

namespace qavweb {

SessionPool::Lease::~Lease()
{
    // A moved-from lease holds null and gives nothing back, so a session is returned once.
    if (m_session)
        m_pool->release(m_session, m_group);
}

bool SessionPool::open(const qav::ConnectionTarget &target, int size, QStringList *messages)
{
    for (int i = 0; i < size; ++i) {
        auto session = std::make_unique<AlertSession>(target);
        if (!session->open(messages))
            return false;
        m_free.push_back(session.get());
        m_sessions.push_back(std::move(session));
    }
    return true;
}

std::optional<SessionPool::Lease> SessionPool::acquire(std::chrono::milliseconds wait, const QString &group)
{
    std::unique_lock lock(m_mutex);
    // With four sessions a group may hold three; its fourth request waits even while one is free.
    const auto mayTake = [&] { return !m_free.empty() && (group.isEmpty() || m_heldByGroup[group] < groupShare()); };
    ++m_waiting;
    const bool taken = m_returned.wait_for(lock, wait, mayTake);
    --m_waiting;
    if (!taken)
        return std::nullopt;
    AlertSession *session = m_free.back();
    m_free.pop_back();
    if (!group.isEmpty())
        ++m_heldByGroup[group];
    return std::optional<Lease>(std::in_place, this, session, group);
}

SessionPool::Usage SessionPool::usage()
{
    std::lock_guard lock(m_mutex);
    return {size() - int(m_free.size()), m_waiting};
}

void SessionPool::release(AlertSession *session, const QString &group)
{
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(session);
        if (!group.isEmpty() && --m_heldByGroup[group] == 0)
            m_heldByGroup.erase(group);
    }
    // Every waiter looks again: the one woken first may be of a group that
    // holds its share while another could take the session.
    m_returned.notify_all();
}

} // namespace qavweb
