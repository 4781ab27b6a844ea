/*
 * Wraps one database connection for the web service. Failures do not come back from the queries
 * themselves but gather in m_platform.pending, so the methods clear that list before they ask,
 * look at it afterwards and clear it again.
 */
#include "qav-web/AlertSession.h"

#include "platform/TextRules.h"

namespace qavweb {

AlertSession::AlertSession(qav::ConnectionTarget target) : m_target(std::move(target)), m_db(m_platform)
{
}

bool AlertSession::open(QStringList *messages)
{
    m_platform.pending.clear();
    m_db.EraseSysParams();
    const bool opened = m_db.InitializeConnection(m_target.server, m_target.database, m_target.sqlUser,
                                                  m_target.password, m_target.level);
    // Copied before readSessionId(), which empties the list. A caller without interest in the
    // reports may pass null.
    if (messages)
        *messages = m_platform.pending;
    m_platform.pending.clear();
    if (opened)
        readSessionId();
    return opened;
}

bool AlertSession::reset(QStringList *messages)
{
    m_db.ReleaseConnection();
    // If opening fails, the number stays 0 and not that of the session just given up.
    m_sessionId = 0;
    return open(messages);
}

void AlertSession::readSessionId()
{
    m_sessionId = m_db.NumericQuery(QStringLiteral("select @@spid"));
    m_platform.pending.clear();
}

bool AlertSession::knowsUser(const QString &imisUser, bool *failed)
{
    m_platform.pending.clear();
    // Has to come before the query, which asks for the login that this sets.
    m_db.CalculateAuthID(imisUser, m_target.database);
    const qint32 rows = m_db.NumericQuery(QStringLiteral("select count(*) from Users where UserId = ")
                                          + qav::text::sqlLiteral(m_db.currentLogin()));
    *failed = !m_platform.pending.isEmpty();
    m_platform.pending.clear();
    return rows > 0;
}

bool AlertSession::answers()
{
    m_platform.pending.clear();
    const qint32 one = m_db.NumericQuery(QStringLiteral("select 1"));
    const bool ok = one == 1 && m_platform.pending.isEmpty();
    m_platform.pending.clear();
    return ok;
}

qav::IdAlerts AlertSession::run(const QString &id, const QString &group, bool withFixedText,
                                const std::atomic<bool> &timedOut)
{
    // The flag is read anew at each call of the lambda and is held by reference, so it has to
    // outlive the run.
    return m_run.alertsOf(id, {group, withFixedText, [&timedOut] { return timedOut.load(); }});
}

} // namespace qavweb
