// The web service's HTTP side under idle and slow clients, and its plain
// request rate. First the transport's own rate: 4 kept-alive connections ask
// for an icon (no database work) as fast as the service answers. Then a
// fresh connection's request for alerts, timed from connect to the last byte
// of the answer: alone (the yardstick), then with 200 idle sockets and 40
// sockets that send their header one byte a second open beside it, kept open
// for the whole run (a socket the service closes is opened again). It prints
// both medians, the worst time and their ratio. Every answer is checked:
// a wrong or missing answer makes the exit status 1.
//
//   build/bin/bench_webclients [fresh requests, default 20; 0: the rate only]

#include "web/RawHttp.h"
#include "web/ServiceProcess.h"
#include "web/WebFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using qav::test::RawConnection;
using qav::test::ServiceProcess;

namespace {

const QByteArray Token = ServiceProcess::Token;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Requests per second of `clients` kept-alive connections asking for an icon.
double transportRate(int port, int clients, int requestsEach, std::atomic<int> *wrong)
{
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([=] {
            auto connection = std::make_unique<RawConnection>(port);
            const QByteArray request = qav::test::rawGet("/api/icons/12.png", "CLERK", Token);
            for (int i = 0; i < requestsEach; ++i) {
                const auto answer = connection->send(request) ? connection->readAnswer(10000) : std::nullopt;
                if (!answer || answer->status != 200 || !answer->body.startsWith("\x89PNG")) {
                    ++*wrong;
                    return;
                }
                // A connection carries a thousand requests, then the next one.
                if (answer->header("Connection").compare("close", Qt::CaseInsensitive) == 0)
                    connection = std::make_unique<RawConnection>(port);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return double(clients) * requestsEach / (double(wall.nsecsElapsed()) / 1e9);
}

// One request for alerts on a new connection; its time in milliseconds, or
// -1 for a wrong or missing answer (after at most `timeoutMs`).
double freshRequestMs(int port, int id, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    RawConnection connection(port);
    const QByteArray target = "/api/alerts/" + QByteArray::number(id);
    if (!connection.send(qav::test::rawGet(target, "CLERK", Token, "Connection: close\r\n")))
        return -1;
    const auto answer = connection.readAnswer(timeoutMs);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!answer || answer->status != 200)
        return -1;
    const QJsonArray alerts = QJsonDocument::fromJson(answer->body).object()["alerts"].toArray();
    const bool right
        = !alerts.isEmpty() && alerts.first()["keyword"].toString() == "Balance due for " + QString::number(id);
    return right ? ms : -1;
}

// 200 idle sockets and 40 that send a request's header one byte a second;
// any the service closes is opened again, until destroyed.
class Attackers
{
public:
    Attackers(int port, int idle, int dripping) : m_port(port)
    {
        for (int i = 0; i < idle; ++i)
            m_idle.push_back(std::make_unique<RawConnection>(port));
        for (int i = 0; i < dripping; ++i)
            m_dripping.push_back({std::make_unique<RawConnection>(port), 0});
        m_thread = std::thread([this] { keepUp(); });
    }
    ~Attackers()
    {
        m_stop = true;
        m_thread.join();
    }
    int reopened() const { return m_reopened; }

private:
    struct Drip
    {
        std::unique_ptr<RawConnection> connection;
        qsizetype sent;
    };

    void keepUp()
    {
        const QByteArray header = qav::test::rawGet("/api/alerts/1", "CLERK", Token);
        QElapsedTimer sinceDrip;
        sinceDrip.start();
        while (!m_stop) {
            for (auto &connection : m_idle)
                reopenIfClosed(connection);
            const bool drip = sinceDrip.elapsed() >= 1000;
            for (Drip &d : m_dripping) {
                if (reopenIfClosed(d.connection))
                    d.sent = 0;
                if (drip && d.sent < header.size() - 1)
                    d.connection->send(header.mid(d.sent++, 1));
            }
            if (drip)
                sinceDrip.restart();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    bool reopenIfClosed(std::unique_ptr<RawConnection> &connection)
    {
        if (connection->isOpen() && !connection->readable())
            return false;
        connection = std::make_unique<RawConnection>(m_port);
        ++m_reopened;
        return true;
    }

    int m_port;
    std::vector<std::unique_ptr<RawConnection>> m_idle;
    std::vector<Drip> m_dripping;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_reopened{0};
    std::thread m_thread;
};

struct FreshFigures
{
    std::vector<double> ms;
    int wrong = 0;
};

// `count` fresh requests one after another; stops early once one takes
// longer than `giveUpMs` (a service that the attack holds down).
FreshFigures freshRequests(int port, int count, int giveUpMs)
{
    FreshFigures figures;
    for (int i = 0; i < count; ++i) {
        const double ms = freshRequestMs(port, 5000 + i, 30000);
        if (ms < 0) {
            ++figures.wrong;
            break;
        }
        figures.ms.push_back(ms);
        if (ms > giveUpMs)
            break;
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int fresh = argc > 1 ? std::max(0, atoi(argv[1])) : 20;
    qav::test::WebDatabase data;
    ServiceProcess service(QAV_WEB_PATH, data.db.server());
    if (service.port() == 0)
        return 1;

    std::atomic<int> wrong{0};
    transportRate(service.port(), 4, 200, &wrong);
    const double rate = transportRate(service.port(), 4, 2000, &wrong);
    std::printf("transport: 4 kept-alive connections, icon requests: %8.0f req/s   (wrong %d)\n", rate, wrong.load());
    if (fresh == 0)
        return wrong == 0 ? 0 : 1;

    freshRequests(service.port(), 3, 30000);
    const FreshFigures alone = freshRequests(service.port(), fresh, 30000);
    FreshFigures attacked;
    int reopened = 0;
    {
        Attackers attackers(service.port(), 200, 40);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        attacked = freshRequests(service.port(), fresh, 5000);
        reopened = attackers.reopened();
    }
    const double aloneMs = median(alone.ms), attackedMs = median(attacked.ms);
    const double worst = attacked.ms.empty() ? 0 : *std::max_element(attacked.ms.begin(), attacked.ms.end());
    std::printf("fresh request, alone:                       median %8.2f ms   (%zu answered, wrong %d)\n", aloneMs,
                alone.ms.size(), alone.wrong);
    std::printf("fresh request, 200 idle + 40 dripping open: median %8.2f ms   worst %8.2f ms   (%zu answered, "
                "wrong %d; attackers reopened %d)\n",
                attackedMs, worst, attacked.ms.size(), attacked.wrong, reopened);
    std::printf("ratio attacked / alone: %.2f\n", aloneMs > 0 ? attackedMs / aloneMs : 0.0);
    const bool clean = wrong == 0 && alone.wrong == 0 && attacked.wrong == 0 && int(attacked.ms.size()) == fresh;
    return clean ? 0 : 1;
}
