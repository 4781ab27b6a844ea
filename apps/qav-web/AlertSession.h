#pragma once

#include "data/modSubroutines.h"
#include "engine/AlertRun.h"
#include "engine/ReportCollector.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace qavweb {

// One pooled database connection with its own session on the server, so that
// its output rows (OWNER_SPID = @@spid) are its own. Used by one request at a
// time; the pool hands it from thread to thread.
class AlertSession
{
public:
    // Opens connections to `target`; its iMIS user is each request's own.
    explicit AlertSession(qav::ConnectionTarget target);
    AlertSession(const AlertSession &) = delete;
    AlertSession &operator=(const AlertSession &) = delete;

    // Opens the connection with the start-up checks; false with the reports.
    bool open(QStringList *messages);
    // Closes and opens again: after a request that ran out of time.
    bool reset(QStringList *messages);
    int sessionId() const { return m_sessionId; }

    // Makes `imisUser` the current login; true when the host's users table
    // knows it. *failed is set when the question itself failed.
    bool knowsUser(const QString &imisUser, bool *failed);

    // Runs the enabled rules of `group` for `id` as the panel does. Once
    // `timedOut` is set, the run stops after the statement that is running.
    qav::IdAlerts run(const QString &id, const QString &group, bool withFixedText, const std::atomic<bool> &timedOut);

    // Whether the database answers.
    bool answers();

    const QString &currentLogin() const { return m_db.currentLogin(); }

private:
    void readSessionId();

    qav::ConnectionTarget m_target;
    // Where a report would show a message box, the session keeps the text
    // for the answer. A web request never clears a reminder.
    qav::ReportCollector m_platform{QStringLiteral("qav-web")};
    qav::modSubroutines m_db;
    // Kept from request to request, as the panel keeps its own from refresh
    // to refresh: each rule's prepared template stays.
    qav::AlertRun m_run{m_db, &m_platform};
    int m_sessionId = 0;
};

} // namespace qavweb
