#pragma once

#include "AlertSession.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace qavweb {

// The service's database connections: a request borrows one for its whole
// run and gives it back, so that no two requests share a session (and its
// output rows) at the same time.
class SessionPool
{
public:
    class Lease
    {
    public:
        Lease(SessionPool *pool, AlertSession *session) : m_pool(pool), m_session(session) {}
        Lease(Lease &&other) noexcept : m_pool(other.m_pool), m_session(std::exchange(other.m_session, nullptr)) {}
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        AlertSession &operator*() const { return *m_session; }
        AlertSession *operator->() const { return m_session; }

    private:
        SessionPool *m_pool;
        AlertSession *m_session;
    };

    // Opens `size` connections; false, with the reports, when one fails.
    bool open(const ConnectionConfig &config, int size, QStringList *messages);

    // A free session, waiting at most `wait` for one; nothing when none came.
    std::optional<Lease> acquire(std::chrono::milliseconds wait);

    int size() const { return int(m_sessions.size()); }

private:
    void release(AlertSession *session);

    std::vector<std::unique_ptr<AlertSession>> m_sessions;
    std::vector<AlertSession *> m_free;
    std::mutex m_mutex;
    std::condition_variable m_returned;
};

} // namespace qavweb
