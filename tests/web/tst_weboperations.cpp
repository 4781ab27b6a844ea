// qav-web as operators run it: a stop signal at any moment of a start ends it,
// readiness and reloads reach the service manager's notification socket,
// SIGHUP takes new tokens and settings while requests go on (a bad file
// changes nothing and says why), /metrics passes promtool and the metrics
// and the request log hold no ID, login, token or text of the database.

#include "web/RawHttp.h"
#include "web/ServiceProcess.h"
#include "web/WebFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cstddef>
#include <cstring>
#include <random>
#include <thread>

#include <sys/un.h>

using qav::test::RawAnswer;
using qav::test::RawConnection;
using qav::test::ServiceLaunch;
using qav::test::ServiceProcess;
using qav::test::rawGet;

namespace {

const QByteArray Token = ServiceProcess::Token;
const QByteArray NewToken = "the-portal-s-next-token-42";
const QByteArray MetricsToken = "metrics-scraper-token-7";

std::optional<RawAnswer> get(int port, const QByteArray &target, const QByteArray &login = "CLERK",
                             const QByteArray &token = Token)
{
    RawConnection connection(port);
    if (!connection.send(rawGet(target, login, token)))
        return std::nullopt;
    return connection.readAnswer(30000);
}

int statusOf(const std::optional<RawAnswer> &answer)
{
    return answer ? answer->status : 0;
}

bool alertsOf(const std::optional<RawAnswer> &answer, const QString &id, const QString &login)
{
    if (!answer || answer->status != 200)
        return false;
    QStringList keywords;
    for (const QJsonValue &alert : QJsonDocument::fromJson(answer->body).object()["alerts"].toArray())
        keywords.append(alert["keyword"].toString());
    return keywords.contains("Balance due for " + id) && keywords.contains("Seen by " + login + " for " + id);
}

// Waits until `done` holds, at most `timeoutMs`.
template<typename Condition>
bool waitFor(Condition done, int timeoutMs = 10000)
{
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired(); std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (done())
            return true;
    }
    return done();
}

// A datagram socket as systemd's NOTIFY_SOCKET: a path, or a name of the
// abstract namespace ("@...").
class NotifySocket
{
public:
    explicit NotifySocket(bool abstract)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        m_name = abstract ? QByteArray("@qav-web-test-") + QByteArray::number(::getpid())
                          : QFile::encodeName(m_dir.filePath("notify"));
        std::memcpy(address.sun_path, m_name.constData(), size_t(m_name.size()));
        if (abstract)
            address.sun_path[0] = '\0';
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + m_name.size()));
    }
    ~NotifySocket() { ::close(m_fd); }

    QString name() const { return QString::fromLocal8Bit(m_name); }

    // The next message, or nothing within the time.
    QByteArray next(int timeoutMs = 10000)
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) <= 0)
            return {};
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_name;
    int m_fd = -1;
};

// A tokens file of its own for /metrics.
class MetricsTokens
{
public:
    MetricsTokens()
    {
        QFile file(path());
        file.open(QIODevice::WriteOnly);
        file.write(MetricsToken + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QString path() const { return m_dir.filePath("metrics.tokens"); }
    QString setting() const { return "MetricsTokensFile=" + path(); }

private:
    QTemporaryDir m_dir;
};

// The value of one sample of the metrics text ("name{labels}"); -1 when it
// is not there.
double sampleValue(const QByteArray &metrics, const QByteArray &series)
{
    for (const QByteArray &line : metrics.split('\n')) {
        if (line.startsWith(series + ' '))
            return line.mid(series.size() + 1).toDouble();
    }
    return -1;
}

} // namespace

class tst_WebOperations : public QObject
{
    Q_OBJECT

private slots:
    // SIGTERM or SIGINT at moments spread over the start (while the program
    // loads, reads its settings, opens the database, right after it listens)
    // and once it serves: every time the process ends within its drain
    // time, by exit status 0 once the signal could be taken (before that,
    // the signal's default action ends it).
    void aStopIsNeverLost()
    {
        qav::test::WebDatabase data;
        std::mt19937 random(26);
        int listening = 0, signalled = 0;
        for (int i = 0; i < 60; ++i) {
            const int number = i % 2 ? SIGINT : SIGTERM;
            ServiceProcess service(QAV_WEB_PATH, data.db.server(), "DrainMs=300", ServiceLaunch{0, {}, false});
            if (i % 3 == 0) {
                QVERIFY(service.waitUntilListening());
                ++listening;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
            }
            QVERIFY(service.signal(number) || !service.isRunning());
            const int status = service.waitForExit(3000);
            QVERIFY2(status == 0 || status == -2, qPrintable(QStringLiteral("start %1 ended with %2: %3").arg(i).arg(status).arg(QString::fromUtf8(service.standardError()))));
            signalled += status == -2;
        }
        qInfo("60 starts and stops, %d of them after the service listened, %d ended by the signal's default action", listening, signalled);
    }

    // READY=1 once the service answers, RELOADING=1 and READY=1 around a
    // reload, STOPPING=1 at the stop; nothing from a service whose database
    // does not open.
    void readinessGoesToTheServiceManager_data()
    {
        QTest::addColumn<bool>("abstract");
        QTest::newRow("a socket file") << false;
        QTest::newRow("the abstract namespace") << true;
    }

    void readinessGoesToTheServiceManager()
    {
        QFETCH(bool, abstract);
        qav::test::WebDatabase data;
        NotifySocket manager(abstract);
        {
            ServiceProcess failing(QAV_WEB_PATH, "sqlite:" + QDir::temp().filePath("no-such-folder/none.db"), QString(),
                                   ServiceLaunch{0, {{"NOTIFY_SOCKET", manager.name()}}, false});
            QCOMPARE(failing.waitForExit(10000), 1);
            QCOMPARE(manager.next(200), QByteArray());
        }
        ServiceProcess service(QAV_WEB_PATH, data.db.server(), QString(), ServiceLaunch{0, {{"NOTIFY_SOCKET", manager.name()}}, true});
        QVERIFY(service.port() > 0);
        QCOMPARE(manager.next(), "READY=1");
        QVERIFY(alertsOf(get(service.port(), "/api/alerts/1001"), "1001", "CLERK"));
        QVERIFY(service.signal(SIGHUP));
        QCOMPARE(manager.next(), "RELOADING=1");
        QCOMPARE(manager.next(), "READY=1");
        QVERIFY(service.signal(SIGTERM));
        QCOMPARE(manager.next(), "STOPPING=1");
        QCOMPARE(service.waitForExit(10000), 0);
    }

    // SIGHUP while clients keep their connections busy: a new token is taken
    // without a closed connection or a failed request; a file that does not
    // read keeps every token as it was and says why; a request that began
    // before the old token went ends with its answer; a changed default
    // group is taken, a changed port waits for the next start.
    void aReloadTakesNewTokensWhileRequestsGoOn()
    {
        qav::test::WebDatabase data;
        data.addRule("with recursive n(i) as (select 1 union all select i + 1 from n where i < 4000000) "
                     "select 'Counted ' || count(*) || ' for ' || {id} as KEYWORD, 'd' as DESCRIPTION from n",
                     "slowish");
        ServiceProcess service(QAV_WEB_PATH, data.db.server(), "RuleGroup=web");
        QVERIFY(service.port() > 0);

        std::atomic<bool> running{true};
        std::atomic<int> answered{0}, wrong{0}, reconnects{0};
        const auto client = [&](int first) {
            auto connection = std::make_unique<RawConnection>(service.port());
            for (int i = first; running; ++i) {
                const QByteArray id = QByteArray::number(i);
                std::optional<RawAnswer> answer = connection->send(rawGet("/api/alerts/" + id, "CLERK", Token)) ? connection->readAnswer() : std::nullopt;
                ++answered;
                wrong += !alertsOf(answer, QString::fromLatin1(id), "CLERK");
                if (!answer || connection->readable()) {
                    ++reconnects;
                    connection = std::make_unique<RawConnection>(service.port());
                }
            }
        };
        std::vector<std::thread> clients;
        clients.emplace_back(client, 10000);
        clients.emplace_back(client, 20000);

        QCOMPARE(statusOf(get(service.port(), "/api/alerts/1", "CLERK", NewToken)), 401);
        service.writeTokens({Token, NewToken});
        QVERIFY(service.signal(SIGHUP));
        QVERIFY(waitFor([&] { return statusOf(get(service.port(), "/api/alerts/1", "CLERK", NewToken)) == 200; }));

        service.writeTokens({"short"});
        QVERIFY(service.signal(SIGHUP));
        QVERIFY(waitFor([&] { return service.standardError().contains("reload failed"); }));
        QVERIFY2(service.standardError().contains("reload failed, the tokens and settings stay as they were: "
                                                  + service.tokensPath().toUtf8() + ":2: a token needs at least 16 characters"),
                 service.standardError().constData());
        QCOMPARE(statusOf(get(service.port(), "/api/alerts/2", "CLERK", NewToken)), 200);
        QCOMPARE(statusOf(get(service.port(), "/api/alerts/2", "CLERK", Token)), 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        running = false;
        for (std::thread &thread : clients)
            thread.join();
        QVERIFY(answered.load() > 10);
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(reconnects.load(), 0);

        // The old token goes while a request that carried it still runs.
        RawConnection slow(service.port());
        QVERIFY(slow.send(rawGet("/api/alerts/77?group=slowish", "CLERK", Token)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        service.writeTokens({NewToken});
        QFile settings(service.settingsPath());
        QVERIFY(settings.open(QIODevice::ReadWrite));
        QByteArray text = settings.readAll();
        text.replace("RuleGroup=web", "RuleGroup=slowish").replace("Port=0", "Port=1");
        settings.resize(0);
        settings.write(text);
        settings.close();
        QVERIFY(service.signal(SIGHUP));
        QVERIFY(waitFor([&] { return statusOf(get(service.port(), "/api/alerts/3", "CLERK", Token)) == 401; }));
        const std::optional<RawAnswer> slowAnswer = slow.readAnswer();
        QCOMPARE(statusOf(slowAnswer), 200);
        QCOMPARE(QJsonDocument::fromJson(slowAnswer->body)["alerts"][0]["keyword"].toString(), "Counted 4000000 for 77");
        const std::optional<RawAnswer> defaultGroup = get(service.port(), "/api/alerts/4", "CLERK", NewToken);
        QCOMPARE(QJsonDocument::fromJson(defaultGroup->body)["group"].toString(), "slowish");
        QVERIFY(service.standardError().contains("changed, but taken only at the next start: Port"));
    }

    // Every kind of answer, then /metrics: its own token only, valid for
    // promtool, counts that match what was asked; neither the metrics nor
    // the request log (a line per request) holds the ID, the logins, the
    // tokens or a text of the database, unless LogIds asks for the IDs.
    void metricsAndTheLogHoldNoRequestText()
    {
        qav::test::WebDatabase data;
        MetricsTokens metricsTokens;
        ServiceProcess service(QAV_WEB_PATH, data.db.server(), metricsTokens.setting() + "\nTimeLimitMs=300");
        QVERIFY(service.port() > 0);
        QVERIFY(alertsOf(get(service.port(), "/api/alerts/73519"), "73519", "CLERK"));
        QCOMPARE(statusOf(get(service.port(), "/api/alerts/73519", "NOSUCHUSER")), 403);
        QCOMPARE(statusOf(get(service.port(), "/api/alerts/73519", "CLERK", "not-the-portal-token")), 401);
        QCOMPARE(statusOf(get(service.port(), "/api/alerts/73519?colour=red")), 400);
        QCOMPARE(statusOf(get(service.port(), "/api/alerts/73519?group=slow")), 504);
        QCOMPARE(statusOf(get(service.port(), "/api/icons/12.png")), 200);
        QCOMPARE(statusOf(get(service.port(), "/metrics")), 401);
        // A request is counted once its answer is written, as its log line
        // is written: a client may read the answer first.
        QVERIFY(waitFor([&] { return service.standardError().count("qav-web: request ") == 7; }));
        const std::optional<RawAnswer> scraped = get(service.port(), "/metrics", "", MetricsToken);
        QCOMPARE(statusOf(scraped), 200);
        QCOMPARE(scraped->header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
        const QByteArray metrics = scraped->body;

        QCOMPARE(sampleValue(metrics, "qav_web_requests_total{route=\"/api/alerts/{id}\",status=\"200\"}"), 1);
        QCOMPARE(sampleValue(metrics, "qav_web_requests_total{route=\"/api/alerts/{id}\",status=\"403\"}"), 1);
        QCOMPARE(sampleValue(metrics, "qav_web_requests_total{route=\"none\",status=\"400\"}"), 1);
        QCOMPARE(sampleValue(metrics, "qav_web_requests_total{route=\"/metrics\",status=\"401\"}"), 1);
        QCOMPARE(sampleValue(metrics, "qav_web_refused_requests_total{status=\"401\"}"), 2);
        QCOMPARE(sampleValue(metrics, "qav_web_time_limit_answers_total{stage=\"rules\"}"), 1);
        QCOMPARE(sampleValue(metrics, QStringLiteral("qav_web_rule_errors_total{rule=\"%1\"}").arg(data.failingRule).toUtf8()), 1);
        QCOMPARE(sampleValue(metrics, "qav_web_request_duration_seconds_count{route=\"/api/alerts/{id}\"}"), 4);
        QCOMPARE(sampleValue(metrics, "qav_web_rules_duration_seconds_count"), 3);
        QCOMPARE(sampleValue(metrics, "qav_web_pool_connections{state=\"free\"}"), 4);
        QCOMPARE(sampleValue(metrics, "qav_web_pool_waiting_requests"), 0);

        const QByteArray log = service.standardError();
        const QList<QByteArray> forbidden{"73519", "CLERK", "NOSUCHUSER", Token, "not-the-portal-token", MetricsToken,
                                          "Balance due", "NoSuchTable", "colour"};
        for (const QByteArray &text : forbidden) {
            QVERIFY2(!metrics.contains(text), text.constData());
            QVERIFY2(!log.contains(text), text.constData());
        }
        // The scrape's own line comes after its answer.
        QVERIFY(waitFor([&] { return service.standardError().count("qav-web: request ") == 8; }));
        QVERIFY2(QRegularExpression("^qav-web: request time=\\S+Z method=GET route=/api/alerts/\\{id\\} status=200 "
                                    "duration_ms=\\d+\\.\\d{3} pool_wait_ms=\\d+\\.\\d{3} rules_ms=\\d+\\.\\d{3}$",
                                    QRegularExpression::MultilineOption)
                     .match(QString::fromUtf8(log))
                     .hasMatch(),
                 log.constData());

        const QString promtool = QStandardPaths::findExecutable("promtool");
        if (promtool.isEmpty())
            QSKIP("promtool is not installed (Debian package prometheus; ./run installs it)");
        QProcess check;
        check.start(promtool, {"check", "metrics"});
        check.write(metrics);
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAll().constData());
    }

    void theLogNamesIdsWhenAsked()
    {
        qav::test::WebDatabase data;
        ServiceProcess service(QAV_WEB_PATH, data.db.server(), "LogIds=true");
        QVERIFY(service.port() > 0);
        QVERIFY(alertsOf(get(service.port(), "/api/alerts/73519"), "73519", "CLERK"));
        QVERIFY(alertsOf(get(service.port(), "/api/alerts/%22quoted%5C"), "\"quoted\\", "CLERK"));
        QVERIFY(waitFor([&] { return service.standardError().count("qav-web: request ") == 2; }));
        const QByteArray log = service.standardError();
        QVERIFY2(log.contains(" id=\"73519\"\n") && log.contains(" id=\"\\\"quoted\\\\\"\n"), log.constData());
        QVERIFY(!log.contains("CLERK"));
    }
};

QTEST_GUILESS_MAIN(tst_WebOperations)
#include "tst_weboperations.moc"
