/*
 * Keeps the service's counters in memory and writes them out as Prometheus text. The recording
 * methods and text() take the same mutex, so a scrape sees one consistent set of counts; the
 * pool's figures are the exception, since the caller passes them in. text() calls family() ahead
 * of the samples of that name, and a Histogram turns its separate buckets into running totals when
 * it is written. Nothing is reset here, so the counts grow for as long as the object lives.
 */
#include "qav-web/ServiceMetrics.h"

namespace qavweb {

namespace {

QByteArray number(double value)
{
    // Twelve significant digits print a bound as it is written in Bounds, 0.0025 as "0.0025" and
    // 10 as "10", without a long binary tail.
    return QByteArray::number(value, 'g', 12);
}

void family(QByteArray &out, const char *name, const char *type, const char *help)
{
    out += QByteArrayLiteral("# HELP ") + name + ' ' + help + '\n';
    out += QByteArrayLiteral("# TYPE ") + name + ' ' + type + '\n';
}

// Labels come ready-made, without the braces. Nothing is escaped, so a label value must hold no
// quote, backslash or line feed.
void sample(QByteArray &out, const QByteArray &name, const QByteArray &labels, const QByteArray &value)
{
    out += name;
    if (!labels.isEmpty())
        out += '{' + labels + '}';
    out += ' ' + value + '\n';
}

// The route of an answer that no route gave (a refusal of the HTTP reading,
// a path that is no route).
QByteArray routeLabel(const QByteArray &route)
{
    return "route=\"" + (route.isEmpty() ? QByteArrayLiteral("none") : route) + '"';
}

QByteArray statusLabel(int status)
{
    return "status=\"" + QByteArray::number(status) + '"';
}

} // namespace

void ServiceMetrics::Histogram::add(double seconds)
{
    ++count;
    sum += seconds;
    // The first bound that is not below the value takes it: 0.003 s goes to the 0.005 bucket, and
    // so does exactly 0.005. Without the break it would also count under the larger bounds, and
    // write() would add it several times. Past 10 s no bucket takes it, just count and sum.
    for (std::size_t i = 0; i < Bounds.size(); ++i) {
        if (seconds <= Bounds[i]) {
            ++buckets[i];
            break;
        }
    }
}

void ServiceMetrics::Histogram::write(QByteArray &out, const QByteArray &name, const QByteArray &labels) const
{
    const QByteArray prefix = labels.isEmpty() ? QByteArray() : labels + ',';
    // In this format a bucket includes the smaller ones: one value of 0.001 and one of 0.004 give
    // 0, 1, 1, 2 for the first four bounds, then 2.
    quint64 cumulative = 0;
    for (std::size_t i = 0; i < Bounds.size(); ++i) {
        cumulative += buckets[i];
        sample(out, name + "_bucket", prefix + "le=\"" + number(Bounds[i]) + '"', QByteArray::number(cumulative));
    }
    // Written from count, so it also covers values above the last bound and equals _count.
    sample(out, name + "_bucket", prefix + "le=\"+Inf\"", QByteArray::number(count));
    sample(out, name + "_sum", labels, number(sum));
    sample(out, name + "_count", labels, QByteArray::number(count));
}

void ServiceMetrics::answered(const AnsweredRequest &request)
{
    std::lock_guard lock(m_mutex);
    ++m_requests[{request.route, request.status}];
    m_durations[request.route].add(double(request.total.count()) / 1e9);
    // A negative time is left out, while zero counts as a measurement.
    if (request.rulesNs >= 0)
        m_rules.add(double(request.rulesNs) / 1e9);
    if (request.poolWaitNs >= 0)
        m_poolWaits.add(double(request.poolWaitNs) / 1e9);
    // A 4xx answer is counted here in addition to m_requests; a 504 is not.
    if (request.status >= 400 && request.status < 500)
        ++m_refused[request.status];
}

void ServiceMetrics::timeLimitAnswer(TimeLimitStage stage)
{
    std::lock_guard lock(m_mutex);
    // The enumerator is the index, Pool 0 and Rules 1. text() reads these places by number, so a
    // change of their order must be made there too.
    ++m_timeLimit[std::size_t(stage)];
}

void ServiceMetrics::ruleErrors(const QList<qav::RuleError> &errors)
{
    if (errors.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    for (const qav::RuleError &error : errors)
        ++m_ruleErrors[error.rule];
}

void ServiceMetrics::reloaded(ReloadResult result)
{
    std::lock_guard lock(m_mutex);
    ++m_reloads[std::size_t(result)];
}

QByteArray ServiceMetrics::text(const PoolUsage &pool) const
{
    QByteArray out;
    out.reserve(8192);
    std::lock_guard lock(m_mutex);
    family(out, "qav_web_requests_total", "counter", "Requests answered, by route pattern and status.");
    // A pair of route and status appears once it has been counted; the time limit and reload
    // samples further down are written from the start, as 0.
    for (const auto &[key, count] : m_requests)
        sample(out, "qav_web_requests_total", routeLabel(key.first) + ',' + statusLabel(key.second),
               QByteArray::number(count));
    family(out, "qav_web_request_duration_seconds", "histogram",
           "Time from a request's first byte to its answer's last, by route pattern.");
    for (const auto &[route, histogram] : m_durations)
        histogram.write(out, "qav_web_request_duration_seconds", routeLabel(route));
    family(out, "qav_web_rules_duration_seconds", "histogram", "Time of an alerts request's login check and rules.");
    m_rules.write(out, "qav_web_rules_duration_seconds", {});
    family(out, "qav_web_pool_connections", "gauge", "Database connections of the pool, by state.");
    sample(out, "qav_web_pool_connections", "state=\"in_use\"", QByteArray::number(pool.inUse));
    sample(out, "qav_web_pool_connections", "state=\"free\"", QByteArray::number(pool.size - pool.inUse));
    family(out, "qav_web_pool_waiting_requests", "gauge", "Requests waiting for a database connection.");
    sample(out, "qav_web_pool_waiting_requests", {}, QByteArray::number(pool.waiting));
    family(out, "qav_web_pool_wait_duration_seconds", "histogram",
           "Time that alerts requests waited for a database connection.");
    m_poolWaits.write(out, "qav_web_pool_wait_duration_seconds", {});
    family(out, "qav_web_time_limit_answers_total", "counter",
           "Answers 504 of the time limit: no connection became free in time (pool), or the rules ran past it "
           "(rules).");
    sample(out, "qav_web_time_limit_answers_total", "stage=\"pool\"", QByteArray::number(m_timeLimit[0]));
    sample(out, "qav_web_time_limit_answers_total", "stage=\"rules\"", QByteArray::number(m_timeLimit[1]));
    family(out, "qav_web_refused_requests_total", "counter",
           "Requests refused (4xx): 400 malformed, 401 no valid token, 403 login refused, and the others.");
    for (const auto &[status, count] : m_refused)
        sample(out, "qav_web_refused_requests_total", statusLabel(status), QByteArray::number(count));
    family(out, "qav_web_rule_errors_total", "counter",
           "Rule errors, by rule number (none: the reading of the rules, the output table or the fixed text).");
    for (const auto &[rule, count] : m_ruleErrors)
        sample(out, "qav_web_rule_errors_total",
               "rule=\"" + (rule ? QByteArray::number(rule) : QByteArrayLiteral("none")) + '"',
               QByteArray::number(count));
    family(out, "qav_web_reloads_total", "counter", "Reloads of the tokens and settings (SIGHUP), by result.");
    // Index 0 is Done and 1 is Failed, in the order of ReloadResult.
    sample(out, "qav_web_reloads_total", "result=\"done\"", QByteArray::number(m_reloads[0]));
    sample(out, "qav_web_reloads_total", "result=\"failed\"", QByteArray::number(m_reloads[1]));
    return out;
}

} // namespace qavweb
