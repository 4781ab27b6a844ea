// The web service under load: 16 clients x 1,000 requests against one qav-web
// instance, then against two instances on the same embedded database file.
// Prints requests per second, the median and 99th-percentile latency, and the
// ratio of a request's median time (one client at a time) to the engine's
// own time for the same rules in this process (the service's overhead; goal
// 1.2 or less). Every answer is checked against its ID: any cross-talk, lost
// request or error makes the exit status 1.
//
//   build/bin/bench_web [requests per client, default 1000]

#include "AlertRules.h"
#include "ServiceProcess.h"
#include "WebFixture.h"
#include "modSubroutines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using qav::test::ServiceProcess;

namespace {

struct LoadFigures
{
    double requestsPerSecond = 0;
    double medianMs = 0;
    double p99Ms = 0;
    int crossTalk = 0;
    int lost = 0;
    int errors = 0;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The keyword of the rule that gives the service a rule of a real database's
// weight, when it is added.
const QString WeightyKeyword = QStringLiteral("Activity total");
bool weightyRuleAdded = false;

// Whether an answer holds exactly the alerts of its own ID.
bool rightAlerts(const std::string &body, const QString &id)
{
    const QJsonArray alerts = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object()["alerts"].toArray();
    QStringList expected{"Balance due for " + id, "Written for " + id, "Seen by CLERK for " + id};
    if (weightyRuleAdded)
        expected.append(WeightyKeyword);
    QStringList seen;
    for (const QJsonValue &alert : alerts)
        seen.append(alert["keyword"].toString());
    return seen == expected;
}

LoadFigures runLoad(const std::vector<int> &ports, int clients, int requestsPerClient)
{
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<int> crossTalk{0}, lost{0}, errors{0};
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", ports[size_t(c) % ports.size()]);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(60, 0);
            const httplib::Headers headers{{"Authorization", std::string("Bearer ") + ServiceProcess::Token},
                                           {"X-QAV-User", "CLERK"}};
            for (int i = 0; i < requestsPerClient; ++i) {
                const QString id = QString::number(100000 + c * requestsPerClient + i);
                QElapsedTimer timer;
                timer.start();
                const auto answer = client.Get("/api/alerts/" + id.toStdString(), headers);
                latencies[size_t(c)].push_back(double(timer.nsecsElapsed()) / 1e6);
                if (!answer)
                    ++lost;
                else if (answer->status != 200)
                    ++errors;
                else if (!rightAlerts(answer->body, id))
                    ++crossTalk;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::vector<double> all;
    for (const auto &list : latencies)
        all.insert(all.end(), list.begin(), list.end());
    LoadFigures figures;
    figures.requestsPerSecond = double(all.size()) / (double(wall.nsecsElapsed()) / 1e9);
    figures.medianMs = percentile(all, 0.5);
    figures.p99Ms = percentile(all, 0.99);
    figures.crossTalk = crossTalk;
    figures.lost = lost;
    figures.errors = errors;
    return figures;
}

// The engine's own median time for the same rules, the login check included,
// on a connection of this process.
double engineMedianMs(const QString &server, int runs)
{
    qav::HeadlessPlatform *platform = nullptr;
    struct Quiet : qav::HeadlessPlatform
    {
        qav::MessageAnswer messageBox(const QString &, const QString &, qav::MessageIcon, qav::MessageButtons) override
        {
            return qav::MessageAnswer::Ok;
        }
    } quiet;
    platform = &quiet;
    qav::modSubroutines db(*platform);
    db.CalculateAuthID("CLERK", "IMIS");
    if (!db.InitializeConnection(server, "IMIS", "qav", QString(), 5))
        qFatal("the benchmark database does not open");
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        db.NumericQuery("select count(*) from Users where UserId = 'CLERK'");
        qav::AlertRules rules(db);
        rules.RunAlertRules(rules.ReadAlertRules("web"), QString::number(900000 + i));
        rules.SortAlerts();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return percentile(times, 0.5);
}

void print(const char *label, const LoadFigures &f)
{
    std::printf("%-34s %8.0f req/s   median %6.2f ms   p99 %7.2f ms   cross-talk %d   lost %d   errors %d\n", label,
                f.requestsPerSecond, f.medianMs, f.p99Ms, f.crossTalk, f.lost, f.errors);
}

bool clean(const LoadFigures &f)
{
    return f.crossTalk == 0 && f.lost == 0 && f.errors == 0;
}

// The fixture's rules take a tenth of a millisecond, less than the HTTP round
// trip itself. Rules on a real iMIS database read tables: this one sums a
// 20,000-row table of activities for every request, a millisecond or two.
void addWeightyRule(qav::test::WebDatabase &data)
{
    data.db.run("create table Activity_Log (ID varchar(10), AMOUNT int)");
    data.db.run("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                "insert into Activity_Log select cast(1000 + i % 500 as text), i from n");
    data.addRule("select '" + WeightyKeyword
                 + "' as KEYWORD, concat('Total ', sum(AMOUNT)) as DESCRIPTION, "
                   "1000 as RANK from Activity_Log where ID <> {id}");
    weightyRuleAdded = true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    constexpr int Clients = 16;

    // The fixture's failing rule would make every answer carry an error; the
    // load runs the working rules only.
    qav::test::WebDatabase data;
    data.db.run(QStringLiteral("update tqav_AlertDefinitions set ENABLED = 0 where SEQN = %1").arg(data.failingRule));
    data.db.run("delete from tqav_AlertDefinitions where CRITERIA like '%Note %' or CRITERIA like '%pwned%'");

    const double engineMs = engineMedianMs(data.db.server(), 200);
    std::printf("engine alone (same rules, login check): median %.3f ms\n", engineMs);

    LoadFigures one, two, single;
    {
        ServiceProcess first(QAV_WEB_PATH, data.db.server());
        if (first.port() == 0)
            return 1;
        single = runLoad({first.port()}, 1, std::min(requests, 500));
        print("1 client, 1 instance", single);
        one = runLoad({first.port()}, Clients, requests);
        print("16 clients, 1 instance", one);
        ServiceProcess second(QAV_WEB_PATH, data.db.server());
        if (second.port() == 0)
            return 1;
        two = runLoad({first.port(), second.port()}, Clients, requests);
        print("16 clients, 2 instances, 1 file", two);
    }
    std::printf("service overhead: request median / engine median = %.2f (goal <= 1.2)\n", single.medianMs / engineMs);

    addWeightyRule(data);
    const double weightyEngineMs = engineMedianMs(data.db.server(), 200);
    LoadFigures weighty;
    {
        ServiceProcess service(QAV_WEB_PATH, data.db.server());
        if (service.port() == 0)
            return 1;
        weighty = runLoad({service.port()}, 1, std::min(requests, 300));
    }
    std::printf("with a rule that sums 20,000 rows: engine median %.3f ms\n", weightyEngineMs);
    print("1 client, 1 instance", weighty);
    std::printf("service overhead: request median / engine median = %.2f (goal <= 1.2)\n",
                weighty.medianMs / weightyEngineMs);
    return clean(one) && clean(two) && clean(single) && clean(weighty) ? 0 : 1;
}
