/*
 * Ties a watched transaction to an object's lifetime: the constructor begins it, and rollBack,
 * called early or by the destructor, ends it once.
 */
#include "data/RolledBackRun.h"

namespace qav {

RolledBackRun::RolledBackRun(Connection &connection) : m_connection(connection)
{
    m_connection.beginWatchedTransaction();
}

RolledBackRun::~RolledBackRun()
{
    rollBack();
}

bool RolledBackRun::intact() const
{
    return m_open ? m_connection.watchedTransactionIntact() : m_intact;
}

bool RolledBackRun::keptNothing() const
{
    return intact() || m_connection.watchKeepsNothing();
}

void RolledBackRun::rollBack() noexcept
{
    if (!m_open)
        return;
    // Taken before the transaction ends, because intact() answers from this copy once m_open is
    // false.
    m_intact = m_connection.watchedTransactionIntact();
    m_open = false;
    m_connection.endWatchedTransaction();
}

} // namespace qav
