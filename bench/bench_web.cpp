// The web service under load: 16 clients x 1,000 requests against one qav-web
// instance, then against two instances on the same embedded database file,
// with requests per second, the median and 99th-percentile latency. Then the
// service's overhead for three rule sets of growing weight: a request's
// median time over the engine's own median time for the same rules (the
// ratio of before), and over the engine's time and the transport floor's
// together (goal 1.1 or less): the floor is the service's own HTTP layer
// answering the same body without doing anything (bench_webfloor). Every
// answer is checked against its ID: any cross-talk, lost request or error
// makes the exit status 1.
//
//   build/bin/bench_web [requests per client, default 1000]

#include "RefreshFixture.h"
#include "data/modSubroutines.h"
#include "engine/AlertRules.h"
#include "web/ServiceProcess.h"
#include "web/WebFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include <sched.h>
#include <time.h>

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

double median(const std::vector<double> &values)
{
    return percentile(values, 0.5);
}

const httplib::Headers &requestHeaders()
{
    static const httplib::Headers headers{{"Authorization", std::string("Bearer ") + ServiceProcess::Token},
                                          {"X-QAV-User", "CLERK"}};
    return headers;
}

std::unique_ptr<httplib::Client> clientOf(int port)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(60, 0);
    return client;
}

QStringList keywordsOf(const std::string &body)
{
    QStringList keywords;
    const QJsonArray alerts = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object()["alerts"].toArray();
    for (const QJsonValue &alert : alerts)
        keywords.append(alert["keyword"].toString());
    return keywords;
}

// The keywords of the web fixture's alerts for an ID, in display order.
QStringList fixtureKeywords(const QString &id)
{
    return {"Balance due for " + id, "Written for " + id, "Seen by CLERK for " + id};
}

// Whether an answer of the web fixture holds exactly the alerts of its own ID.
bool rightAlerts(const std::string &body, const QString &id)
{
    return keywordsOf(body) == fixtureKeywords(id);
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
            const auto client = clientOf(ports[size_t(c) % ports.size()]);
            for (int i = 0; i < requestsPerClient; ++i) {
                const QString id = QString::number(100000 + c * requestsPerClient + i);
                QElapsedTimer timer;
                timer.start();
                const auto answer = client->Get("/api/alerts/" + id.toStdString(), requestHeaders());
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
    figures.medianMs = median(all);
    figures.p99Ms = percentile(all, 0.99);
    figures.crossTalk = crossTalk;
    figures.lost = lost;
    figures.errors = errors;
    return figures;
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

// What a request of the service does with the database, run by the engine
// in this process: the login check, reading the group's rules, running them,
// ordering the alerts.
class EngineRun
{
public:
    explicit EngineRun(const QString &server) : m_db(m_quiet)
    {
        m_db.CalculateAuthID("CLERK", "IMIS");
        if (!m_db.InitializeConnection(server, "IMIS", "qav", QString(), 5))
            qFatal("the benchmark database does not open");
    }

    double runMs(const QString &id)
    {
        QElapsedTimer timer;
        timer.start();
        m_db.NumericQuery("select count(*) from Users where UserId = 'CLERK'");
        m_rules.RunAlertRules(m_rules.ReadAlertRules("web"), id);
        m_rules.SortAlerts();
        return double(timer.nsecsElapsed()) / 1e6;
    }

private:
    struct Quiet : qav::HeadlessPlatform
    {
        qav::MessageAnswer messageBox(const QString &, const QString &, qav::MessageIcon, qav::MessageButtons) override
        {
            return qav::MessageAnswer::Ok;
        }
    } m_quiet;
    qav::modSubroutines m_db;
    // Kept from run to run, as the panel and each of the service's sessions
    // keep theirs.
    qav::AlertRules m_rules{m_db};
};

// One entry of a Server-Timing header ("rules;dur=1.234, service;dur=1.300").
double timingEntry(const std::string &header, const std::string &name)
{
    const size_t at = header.find(name + ";dur=");
    return at == std::string::npos ? 0 : std::atof(header.c_str() + at + name.size() + 5);
}

// A rule set of the web group in a database file, the IDs to ask for and
// what each answer must hold.
struct RuleSet
{
    const char *label;
    QString path;
    std::function<QString(int)> id;
    std::function<bool(const std::string &, const QString &)> rightAnswer;
};

struct Overhead
{
    std::vector<double> engineMs;
    std::vector<double> requestMs;
    std::vector<double> floorMs;   // the same requests to the transport floor
    std::vector<double> rulesMs;   // the engine's part inside the service
    std::vector<double> serviceMs; // all of the service's work on the request
    qint64 engineCpuNs = 0;        // the engine's thread, all runs
    qint64 serviceCpuNs = 0;       // every thread of the service, all requests
    int wrong = 0;
};

// The CPU time of every thread of a process so far (the kernel's scheduler
// accounting, in nanoseconds).
qint64 processCpuNs(qint64 pid)
{
    qint64 total = 0;
    for (const QString &task :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(task));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void runEngine(EngineRun &engine, const RuleSet &set, int first, int count, Overhead *o)
{
    const qint64 cpu = threadCpuNs();
    for (int i = first; i < first + count; ++i)
        o->engineMs.push_back(engine.runMs(set.id(i)));
    o->engineCpuNs += threadCpuNs() - cpu;
}

void sendRequests(httplib::Client &client, qint64 servicePid, const RuleSet &set, int first, int count, Overhead *o)
{
    const qint64 cpu = processCpuNs(servicePid);
    for (int i = first; i < first + count; ++i) {
        const QString id = set.id(i);
        QElapsedTimer timer;
        timer.start();
        const auto answer = client.Get("/api/alerts/" + id.toStdString(), requestHeaders());
        o->requestMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!answer || answer->status != 200 || !set.rightAnswer(answer->body, id)) {
            ++o->wrong;
            continue;
        }
        const std::string timing = answer->get_header_value("Server-Timing");
        o->rulesMs.push_back(timingEntry(timing, "rules"));
        o->serviceMs.push_back(timingEntry(timing, "service"));
    }
    o->serviceCpuNs += processCpuNs(servicePid) - cpu;
}

// The transport floor (bench_webfloor) answering `body` to every request,
// started like the service; stopped when destroyed.
class FloorProcess
{
public:
    explicit FloorProcess(const QByteArray &body)
    {
        QFile file(m_dir.filePath("body.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            qFatal("the floor's body cannot be written");
        file.close();
        m_process.start(QAV_WEB_FLOOR_PATH, {file.fileName()});
        QByteArray output;
        while (m_port == 0 && m_process.waitForReadyRead(30000)) {
            output += m_process.readAllStandardOutput();
            const qsizetype at = output.indexOf(" port ");
            if (at >= 0 && output.endsWith('\n'))
                m_port = output.mid(at + 6).trimmed().toInt();
        }
        if (m_port == 0)
            qFatal("bench_webfloor did not start");
    }
    ~FloorProcess()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

void sendToFloor(httplib::Client &client, const RuleSet &set, int first, int count, Overhead *o)
{
    for (int i = first; i < first + count; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto answer = client.Get("/api/alerts/" + set.id(i).toStdString(), requestHeaders());
        o->floorMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!answer || answer->status != 200)
            ++o->wrong;
    }
}

// Keeps this thread, and the processes it starts from now on, on the
// processor it runs on, until destroyed.
class OnOneProcessor
{
public:
    OnOneProcessor()
    {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OnOneProcessor() { sched_setaffinity(0, sizeof m_saved, &m_saved); }

private:
    cpu_set_t m_saved;
};

// The engine, the service and the floor take turns, a block of runs each, the
// engine on a copy of the service's database: all see the same machine over
// the same stretch of time, and neither's writes to the output table disturb
// the other's page cache. The floor answers what the service answered to
// the first request. The first block of each warms up and is not counted.
Overhead measureOverhead(const RuleSet &set, int runs, bool oneProcessor)
{
    std::optional<OnOneProcessor> pinned;
    if (oneProcessor)
        pinned.emplace();
    const QString copy = set.path + ".engine";
    QFile::remove(copy);
    if (!QFile::copy(set.path, copy))
        qFatal("the benchmark database cannot be copied");
    ServiceProcess service(QAV_WEB_PATH, "sqlite:" + set.path);
    if (service.port() == 0)
        qFatal("qav-web did not start");
    EngineRun engine("sqlite:" + copy);
    const auto client = clientOf(service.port());
    const auto sample = client->Get("/api/alerts/" + set.id(0).toStdString(), requestHeaders());
    if (!sample || sample->status != 200)
        qFatal("qav-web does not answer");
    FloorProcess floor(QByteArray::fromStdString(sample->body));
    const auto floorClient = clientOf(floor.port());
    constexpr int Block = 25;
    Overhead warmUp;
    runEngine(engine, set, 0, Block, &warmUp);
    sendRequests(*client, service.processId(), set, 0, Block, &warmUp);
    sendToFloor(*floorClient, set, 0, Block, &warmUp);
    Overhead overhead;
    overhead.wrong = warmUp.wrong;
    for (int first = 0; first < runs; first += Block) {
        runEngine(engine, set, first, Block, &overhead);
        sendRequests(*client, service.processId(), set, first, Block, &overhead);
        sendToFloor(*floorClient, set, first, Block, &overhead);
    }
    return overhead;
}

void print(const char *placement, const Overhead &o)
{
    const double engine = median(o.engineMs), request = median(o.requestMs), floor = median(o.floorMs);
    const double engineCpu = double(o.engineCpuNs) / double(o.engineMs.size()) / 1e6;
    const double serviceCpu = double(o.serviceCpuNs) / double(o.requestMs.size()) / 1e6;
    std::printf("  %-15s wall, median:  engine %7.3f ms   request %7.3f ms   ratio %5.2f   "
                "(inside the service: rules %7.3f ms, all its work %7.3f ms)\n",
                placement, engine, request, request / engine, median(o.rulesMs), median(o.serviceMs));
    std::printf("  %-15s CPU, mean:     engine %7.3f ms   service %7.3f ms   ratio %5.2f\n", "", engineCpu, serviceCpu,
                serviceCpu / engineCpu);
    std::printf("  %-15s floor, median: %7.3f ms   request / (engine + floor) %5.2f (goal <= 1.1)\n", "", floor,
                request / (engine + floor));
}

// Both ways: the benchmark and the service on one processor, where a request
// wakes the service without another processor's help, and free to move
// between processors, where every request and every answer crosses between
// them (on a virtual machine, the dearest part of a small request). True
// when every answer was right.
bool measureOverhead(const RuleSet &set, int runs)
{
    const Overhead pinned = measureOverhead(set, runs, true);
    const Overhead free = measureOverhead(set, runs, false);
    std::printf("%s (wrong answers %d)\n", set.label, pinned.wrong + free.wrong);
    print("one processor", pinned);
    print("free to move", free);
    return pinned.wrong + free.wrong == 0;
}

// The fixture's rules take a tenth of a millisecond, less than the HTTP round
// trip itself. Rules on a real iMIS database read tables: this one sums a
// 20,000-row table of activities for every request, a millisecond or so.
const QString WeightyKeyword = QStringLiteral("Activity total");

void addWeightyRule(qav::test::WebDatabase &data)
{
    data.db.run("create table Activity_Log (ID varchar(10), AMOUNT int)");
    data.db.run("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                "insert into Activity_Log select cast(1000 + i % 500 as text), i from n");
    data.addRule("select '" + WeightyKeyword
                 + "' as KEYWORD, concat('Total ', sum(AMOUNT)) as DESCRIPTION, "
                   "1000 as RANK from Activity_Log where ID <> {id}");
}

// The panel's own benchmark rules (twenty of twenty kinds, 101 alerts for
// each of ten records) as a web group, with the users table knowing CLERK.
QString refreshRulesDatabase(const QString &directory)
{
    const QString path = directory + "/refresh.db";
    bench::createRefreshDatabase(path);
    qav::embedded::runStatement(path, "update tqav_AlertDefinitions set RuleGroup = 'web' where ENABLED = 1");
    qav::embedded::runStatement(path, "insert into Users (UserId, AccessKeywords) values ('CLERK', '')");
    return path;
}

QString numbered(int i)
{
    return QString::number(900000 + i);
}

QString measuredRecord(int i)
{
    return QString::number(bench::MeasuredId.toInt() + i % bench::ChangedRecords);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int overheadRuns = std::min(requests, 500);
    constexpr int Clients = 16;

    // The fixture's failing rule would make every answer carry an error; the
    // load runs the working rules only.
    qav::test::WebDatabase data;
    data.db.run(QStringLiteral("update tqav_AlertDefinitions set ENABLED = 0 where SEQN = %1").arg(data.failingRule));
    data.db.run("delete from tqav_AlertDefinitions where CRITERIA like '%Note %' or CRITERIA like '%pwned%'");

    LoadFigures one, two;
    {
        ServiceProcess first(QAV_WEB_PATH, data.db.server());
        ServiceProcess second(QAV_WEB_PATH, data.db.server());
        if (first.port() == 0 || second.port() == 0)
            return 1;
        print("1 client, 1 instance", runLoad({first.port()}, 1, std::min(requests, 500)));
        one = runLoad({first.port()}, Clients, requests);
        print("16 clients, 1 instance", one);
        two = runLoad({first.port(), second.port()}, Clients, requests);
        print("16 clients, 2 instances, 1 file", two);
    }

    std::printf("\nservice overhead: request median / engine median, and / (engine + transport floor) (goal <= 1.1)\n");
    const RuleSet fixture{"3 small rules of the web fixture", data.db.path(), numbered, rightAlerts};
    bool allRight = measureOverhead(fixture, overheadRuns);

    addWeightyRule(data);
    const RuleSet weighty{"the same and a sum over 20,000 rows", data.db.path(), numbered,
                          [](const std::string &body, const QString &id) {
                              return keywordsOf(body) == fixtureKeywords(id) + QStringList{WeightyKeyword};
                          }};
    allRight = measureOverhead(weighty, overheadRuns) && allRight;

    const RuleSet refresh{
        "the panel benchmark's 20 rules, 101 alerts", refreshRulesDatabase(QFileInfo(data.db.path()).path()),
        measuredRecord,
        [](const std::string &body, const QString &) { return keywordsOf(body).size() == bench::MeasuredAlerts; }};
    allRight = measureOverhead(refresh, std::min(overheadRuns, 200)) && allRight;

    return clean(one) && clean(two) && allRight ? 0 : 1;
}
