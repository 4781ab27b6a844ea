#pragma once

#include "qav-web/AlertSession.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qavweb {

// The service's database connections: a request borrows one for its whole
// run and gives it back, so that no two requests share a session (and its
// output rows) at the same time. One rule group holds at most all sessions
// but one (of a pool of two or more), so that a group whose rules are slow
// leaves a session to the others.
class SessionPool
{
public:
    class Lease
    {
    public:
        Lease(SessionPool *pool, AlertSession *session, QString group)
            : m_pool(pool),
              m_session(session),
              m_group(std::move(group))
        {
        }
        Lease(Lease &&other) noexcept
            : m_pool(other.m_pool),
              m_session(std::exchange(other.m_session, nullptr)),
              m_group(std::move(other.m_group))
        {
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        AlertSession &operator*() const { return *m_session; }
        AlertSession *operator->() const { return m_session; }

    private:
        SessionPool *m_pool;
        AlertSession *m_session;
        QString m_group;
    };

    // Opens `size` connections; false, with the reports, when one fails.
    bool open(const qav::ConnectionTarget &target, int size, QStringList *messages);

    // A free session for a request of `group`, waiting at most `wait` for
    // one that the group may take; nothing when none came. The empty group
    // (the health check) is held to no share.
    std::optional<Lease> acquire(std::chrono::milliseconds wait, const QString &group = QString());

    // The most sessions that one group holds at once.
    int groupShare() const { return std::max(1, size() - 1); }

    int size() const { return int(m_sessions.size()); }

    // The sessions lent out now, and the requests waiting for one.
    struct Usage
    {
        int inUse = 0;
        int waiting = 0;
    };
    Usage usage();

private:
    void release(AlertSession *session, const QString &group);

    std::vector<std::unique_ptr<AlertSession>> m_sessions;
    std::vector<AlertSession *> m_free;
    std::map<QString, int> m_heldByGroup;
    int m_waiting = 0;
    std::mutex m_mutex;
    std::condition_variable m_returned;
};

} // namespace qavweb
