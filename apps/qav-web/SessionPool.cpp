#include "SessionPool.h"

namespace qavweb {

SessionPool::Lease::~Lease()
{
    if (m_session)
        m_pool->release(m_session);
}

bool SessionPool::open(const ConnectionConfig &config, int size, QStringList *messages)
{
    for (int i = 0; i < size; ++i) {
        auto session = std::make_unique<AlertSession>(config);
        if (!session->open(messages))
            return false;
        m_free.push_back(session.get());
        m_sessions.push_back(std::move(session));
    }
    return true;
}

std::optional<SessionPool::Lease> SessionPool::acquire(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    if (!m_returned.wait_for(lock, wait, [this] { return !m_free.empty(); }))
        return std::nullopt;
    AlertSession *session = m_free.back();
    m_free.pop_back();
    return std::optional<Lease>(std::in_place, this, session);
}

void SessionPool::release(AlertSession *session)
{
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(session);
    }
    m_returned.notify_one();
}

} // namespace qavweb
