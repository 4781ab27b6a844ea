#include "AlertSession.h"

#include "TextRules.h"

#include <QScopeGuard>

namespace qavweb {

namespace {

// The title of the panel's notice that the list is full.
const QString LimitTitle = QStringLiteral("Maximum alerts exceeded");

// Thrown out of the engine's callback to end a run that ran out of time.
struct RunTimedOut
{
};

QString oneLine(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

} // namespace

qav::MessageAnswer CollectingPlatform::messageBox(const QString &text, const QString &title, qav::MessageIcon,
                                                  qav::MessageButtons buttons)
{
    pending.append(oneLine(text));
    lastTitle = title;
    return buttons == qav::MessageButtons::YesNo ? qav::MessageAnswer::No : qav::MessageAnswer::Ok;
}

qint64 CollectingPlatform::startProgram(const qav::ProgramStart &)
{
    throw qav::Error(53, QStringLiteral("the web service starts no programs"), QStringLiteral("qav-web"));
}

AlertSession::AlertSession(qav::ConnectionTarget target) : m_target(std::move(target)), m_db(m_platform)
{
}

bool AlertSession::open(QStringList *messages)
{
    m_platform.pending.clear();
    m_db.EraseSysParams();
    const bool opened = m_db.InitializeConnection(m_target.server, m_target.database, m_target.sqlUser,
                                                  m_target.password, m_target.level);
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

AlertRun AlertSession::run(const QString &id, const QString &group, bool withFixedText,
                           const std::atomic<bool> &timedOut)
{
    AlertRun result;
    m_platform.pending.clear();
    // Each report belongs to the rule that was running; the panel's notice of
    // the full list is no error.
    auto takePending = [&](qint32 rule) {
        for (const QString &message : std::as_const(m_platform.pending)) {
            if (message.startsWith(QStringLiteral("Critical error!  Exceeded maximum number of alert outputs")))
                result.notice = message;
            else
                result.errors.append({rule, message});
        }
        m_platform.pending.clear();
    };
    m_rules.ruleFinished = [&](const qav::AlertRule &rule, qint64) {
        takePending(rule.Seqn);
        if (timedOut.load())
            throw RunTimedOut{};
    };
    // The callback holds this run's locals; it goes with the run.
    const auto forgetCallback = qScopeGuard([this] { m_rules.ruleFinished = nullptr; });
    try {
        const QList<qav::AlertRule> read = m_rules.ReadAlertRules(group);
        takePending(0);
        m_rules.RunAlertRules(read, id);
        m_rules.SortAlerts();
        takePending(0);
        if (withFixedText && !timedOut.load()) {
            result.fixedText
                = m_db.Exec_SQL_SP_String(QStringLiteral("exec pqav_calculate_fixed_text ") + qav::text::sqlLiteral(id)
                                          + QStringLiteral(", ") + qav::text::sqlLiteral(m_db.currentLogin()));
            result.hasFixedText = true;
            takePending(0);
        }
    } catch (const RunTimedOut &) {
        result.timedOut = true;
        return result;
    }
    result.timedOut = timedOut.load();
    const qav::AlertList &list = m_rules.alerts();
    for (int i = 0; i < list.count; ++i)
        result.alerts.append(list.entries[size_t(i)]);
    return result;
}

} // namespace qavweb
