#pragma once

#include "engine/AlertRun.h"
#include "qav-web/WebMessages.h"

#include <QByteArray>

#include <array>
#include <map>
#include <mutex>

namespace qavweb {

// What the service has done since it started, in the Prometheus text format
// (version 0.0.4) for /metrics: requests by route pattern and status, their
// duration, the time in rules, the pool's connections and waits, the answers
// of the time limit, refusals and rule errors by rule number. Every label
// value is one of a fixed few (a route's pattern, a status, a stage) or a
// rule's number: never an ID, a login, a token or a text of the database.
// Called from many threads at once.
class ServiceMetrics
{
public:
    enum class TimeLimitStage { Pool, Rules };
    enum class ReloadResult { Done, Failed };

    // The pool as it is when scraped.
    struct PoolUsage
    {
        int size = 0;
        int inUse = 0;
        int waiting = 0;
    };

    void answered(const AnsweredRequest &request);
    void timeLimitAnswer(TimeLimitStage stage);
    void ruleErrors(const QList<qav::RuleError> &errors);
    void reloaded(ReloadResult result);

    QByteArray text(const PoolUsage &pool) const;

    // The upper bounds of the duration histograms' buckets, in seconds.
    static constexpr std::array<double, 14> Bounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                   0.1,    0.25,  0.5,    1,     2.5,  5,     10};

private:
    struct Histogram
    {
        std::array<quint64, Bounds.size()> buckets{}; // each for its bound alone; summed when written
        quint64 count = 0;
        double sum = 0;

        void add(double seconds);
        void write(QByteArray &out, const QByteArray &name, const QByteArray &labels) const;
    };

    mutable std::mutex m_mutex;
    std::map<std::pair<QByteArray, int>, quint64> m_requests; // route, status
    std::map<QByteArray, Histogram> m_durations;              // by route
    Histogram m_rules;
    Histogram m_poolWaits;
    std::array<quint64, 2> m_timeLimit{};
    std::map<int, quint64> m_refused;       // by status
    std::map<qint32, quint64> m_ruleErrors; // by rule number, 0 for none
    std::array<quint64, 2> m_reloads{};
};

} // namespace qavweb
