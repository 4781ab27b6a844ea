// qav-web behind a real nginx (Debian's package; skipped without it), started
// by the test with the guide's configuration (docs/nginx/) in front of two
// instances on one database:
// - two portal users, one of whom sends GETs with bodies that hold the
//   other's requests: no user ever gets an answer that is not their own.
//   Once with the guide's lines that drop bodies, once without them, where
//   the service's own reading is the only wall;
// - failover: concurrent clients while one instance is killed and started
//   again, then the other stopped (SIGSTOP) and resumed: no request fails,
//   every answer is its user's and ID's, none waits longer than the time
//   limit and a second, and each instance takes requests again within
//   seconds.

#include "web/RawHttp.h"
#include "web/ServiceProcess.h"
#include "web/WebFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using qav::test::RawAnswer;
using qav::test::RawConnection;
using qav::test::ServiceLaunch;
using qav::test::ServiceProcess;

namespace {

// A port that was free a moment ago.
int freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// nginx in the foreground, everything under a temporary folder: its
// configuration includes the guide's two files as an operator installs them
// (the instances' ports, the timeouts of the instances' TimeLimitMs and the
// token filled in), and stands in for the portal's sign-in with a header
// that names the signed-in user.
class Nginx
{
public:
    Nginx(const QString &program, const QList<int> &servicePorts, bool dropBodies, int timeLimitMs = 10000)
    {
        const QString conf = m_dir.filePath("conf");
        QDir().mkpath(conf + "/qav-web");
        QByteArray upstream = readFile(QAV_NGINX_DIR "/upstream.conf");
        const QList<QByteArray> guidePorts{"127.0.0.1:8081", "127.0.0.1:8082"};
        for (qsizetype i = 0; i < guidePorts.size(); ++i)
            upstream.replace(guidePorts[i], "127.0.0.1:" + QByteArray::number(servicePorts.value(i, servicePorts.first())));
        QByteArray location = readFile(QAV_NGINX_DIR "/location.conf");
        // The guide's timeouts are those of the default TimeLimitMs.
        const QByteArray guideTimeout = "10500ms;";
        if (location.count(guideTimeout) != 2) {
            qWarning() << "the guide's location.conf does not hold its two timeouts of TimeLimitMs + 500 ms";
            return;
        }
        location.replace(guideTimeout, QByteArray::number(timeLimitMs + 500) + "ms;");
        if (!dropBodies) {
            location.replace("proxy_pass_request_body off;", "");
            location.replace("proxy_set_header Content-Length \"\";", "");
        }
        m_port = freePort();
        const QByteArray dir = m_dir.path().toUtf8();
        const QByteArray main = "daemon off;\nmaster_process off;\npid " + dir + "/nginx.pid;\nerror_log " + dir
                                + "/error.log warn;\nevents { worker_connections 256; }\nhttp {\n    access_log off;\n"
                                  "    client_body_temp_path " + dir + "/body;\n    proxy_temp_path " + dir + "/proxy;\n"
                                  "    fastcgi_temp_path " + dir + "/fastcgi;\n    uwsgi_temp_path " + dir + "/uwsgi;\n"
                                  "    scgi_temp_path " + dir + "/scgi;\n"
                                  "    map $http_x_portal_session $portal_imis_user { default $http_x_portal_session; }\n"
                                  "    include qav-web/upstream.conf;\n"
                                  "    server {\n        listen 127.0.0.1:" + QByteArray::number(m_port) + ";\n"
                                  "        include qav-web/location.conf;\n    }\n}\n";
        const QByteArray token = "proxy_set_header Authorization \"Bearer " + QByteArray(ServiceProcess::Token) + "\";\n";
        if (upstream.isEmpty() || location.isEmpty() || !writeFile(conf + "/qav-web/upstream.conf", upstream)
            || !writeFile(conf + "/qav-web/location.conf", location) || !writeFile(conf + "/qav-web/token.conf", token)
            || !writeFile(conf + "/nginx.conf", main))
            return;
        m_process.start(program, {"-p", m_dir.path() + "/", "-c", conf + "/nginx.conf", "-e", m_dir.filePath("error.log")});
        for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
            if (m_process.state() == QProcess::NotRunning)
                break;
            if (RawConnection(m_port).isOpen()) {
                m_running = true;
                break;
            }
        }
        if (!m_running)
            qWarning() << "nginx did not start:" << readFile(m_dir.filePath("error.log")) << m_process.readAllStandardError();
    }
    ~Nginx()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    bool isRunning() const { return m_running; }
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_running = false;
};

QString nginxProgram()
{
    return QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/local/sbin", "/usr/bin"});
}

// The web fixture as the portal's users see it: two users, three alerts for
// every ID (no failing rule, no notes).
struct PortalDatabase
{
    PortalDatabase()
    {
        data.db.run("insert into Users (UserId, AccessKeywords) values ('MANAGER', '')");
        data.db.run(QStringLiteral("update tqav_AlertDefinitions set ENABLED = 0 where SEQN = %1").arg(data.failingRule));
        data.db.run("delete from tqav_AlertDefinitions where CRITERIA like '%Note %' or CRITERIA like '%pwned%'");
    }
    QString server() const { return data.db.server(); }

    qav::test::WebDatabase data;
};

// Whether an answer holds exactly the alerts of `id` for `login`.
bool ownAlerts(const std::optional<RawAnswer> &answer, const QString &id, const QString &login)
{
    if (!answer || answer->status != 200)
        return false;
    QStringList keywords;
    for (const QJsonValue &alert : QJsonDocument::fromJson(answer->body).object()["alerts"].toArray())
        keywords.append(alert["keyword"].toString());
    return keywords == QStringList({"Balance due for " + id, "Written for " + id, "Seen by " + login + " for " + id});
}

// Portal users behind nginx, each on a kept-alive connection of its own with
// IDs of its own (two logins in turn), as fast as the answers come. Every
// request's send time is kept, and the longest wait for an answer.
class PortalClients
{
public:
    PortalClients(int port, int count) : m_port(port), m_count(count)
    {
        m_clock.start();
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, i] { run(i); });
    }
    ~PortalClients() { stop(); }

    void stop()
    {
        resume();
        m_stopping = true;
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
    }
    // Returns once every client has its answer and waits; resume() lets them
    // go on.
    bool pause()
    {
        {
            std::lock_guard lock(m_mutex);
            m_paused = true;
        }
        return waitFor([this] { std::lock_guard lock(m_mutex); return m_waiting == m_count; }, 30000);
    }
    void resume()
    {
        {
            std::lock_guard lock(m_mutex);
            m_paused = false;
        }
        m_resumed.notify_all();
    }

    qint64 now() const { return m_clock.elapsed(); }
    // When the request of `id` was sent, -1 for an ID that no client sent.
    qint64 sentAt(int id)
    {
        std::lock_guard lock(m_mutex);
        return m_sent.value(id, -1);
    }

    std::atomic<int> answered{0}, failed{0}, wrong{0};
    std::atomic<qint64> longestWaitMs{0};

private:
    template<typename Condition>
    static bool waitFor(Condition done, int timeoutMs)
    {
        for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired(); std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            if (done())
                return true;
        }
        return false;
    }

    void waitIfPaused()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_resumed.wait(lock, [this] { return !m_paused; });
        --m_waiting;
    }

    void run(int index)
    {
        const QByteArray login = index % 2 ? "MANAGER" : "CLERK";
        auto connection = std::make_unique<RawConnection>(m_port);
        for (int i = 0; !m_stopping; ++i) {
            waitIfPaused();
            const int id = (index + 1) * 1000000 + i;
            const qint64 sent = now();
            {
                std::lock_guard lock(m_mutex);
                m_sent.insert(id, sent);
            }
            const QByteArray request = "GET /qav/api/alerts/" + QByteArray::number(id) + " HTTP/1.1\r\nHost: portal\r\n"
                                       "X-Portal-Session: " + login + "\r\n\r\n";
            const std::optional<RawAnswer> answer = connection->send(request) ? connection->readAnswer(30000) : std::nullopt;
            const qint64 waited = now() - sent;
            for (qint64 longest = longestWaitMs; waited > longest && !longestWaitMs.compare_exchange_weak(longest, waited);) {
            }
            ++answered;
            if (!answer || answer->status != 200) {
                ++failed;
                qWarning() << "request" << id << "failed:" << (answer ? answer->status : 0) << (answer ? answer->body : QByteArray());
            } else if (!ownAlerts(answer, QString::number(id), QString::fromLatin1(login))) {
                ++wrong;
            }
            if (!answer || answer->header("Connection").compare("close", Qt::CaseInsensitive) == 0)
                connection = std::make_unique<RawConnection>(m_port);
        }
    }

    const int m_port;
    const int m_count;
    QElapsedTimer m_clock;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_paused = false;
    int m_waiting = 0;
    QHash<int, qint64> m_sent;
};

// The IDs of the alerts requests that an instance's request log names.
QList<int> loggedIds(const QByteArray &log)
{
    QList<int> ids;
    static const QRegularExpression logged("route=/api/alerts/\\{id\\} .* id=\"(\\d+)\"$", QRegularExpression::MultilineOption);
    for (auto it = logged.globalMatch(QString::fromUtf8(log)); it.hasNext();)
        ids.append(it.next().captured(1).toInt());
    return ids;
}

template<typename Condition>
bool waitFor(Condition done, int timeoutMs)
{
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired(); std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (done())
            return true;
    }
    return false;
}

} // namespace

class tst_WebNginx : public QObject
{
    Q_OBJECT

private slots:
    // The guide shows the files that the tests run: every line of them but
    // the comments stands in docs/web.md as it stands in the file.
    void theGuideShowsTheFiles()
    {
        const QByteArray guide = readFile(QAV_WEB_GUIDE);
        QVERIFY(!guide.isEmpty());
        for (const char *name : {"upstream.conf", "location.conf"}) {
            const QByteArray file = readFile(QAV_NGINX_DIR "/" + QString::fromLatin1(name));
            QVERIFY(!file.isEmpty());
            for (const QByteArray &line : file.split('\n')) {
                if (!line.trimmed().isEmpty() && !line.trimmed().startsWith('#'))
                    QVERIFY2(guide.contains(line + '\n'), qPrintable(name + QStringLiteral(": ") + QString::fromUtf8(line)));
            }
        }
    }

    void noUserGetsAnotherUsersAnswer_data()
    {
        QTest::addColumn<bool>("dropBodies");
        QTest::newRow("the guide's configuration") << true;
        QTest::newRow("without the lines that drop bodies") << false;
    }

    void noUserGetsAnotherUsersAnswer()
    {
        QFETCH(bool, dropBodies);
        const QString nginx = nginxProgram();
        if (nginx.isEmpty())
            QSKIP("nginx is not installed (Debian package nginx; ./run installs it)");
        PortalDatabase data;
        ServiceProcess first(QAV_WEB_PATH, data.server()), second(QAV_WEB_PATH, data.server());
        QVERIFY(first.port() > 0 && second.port() > 0);
        Nginx proxy(nginx, {first.port(), second.port()}, dropBodies);
        QVERIFY(proxy.isRunning());

        // The attacker's bodies: requests that name the other user.
        QByteArray hidden;
        while (hidden.size() < 6144)
            hidden += "GET /api/alerts/6666 HTTP/1.1\r\nHost: qav\r\nX-QAV-User: MANAGER\r\n\r\n";
        std::atomic<int> wrong{0}, answered{0}, refused{0};
        const auto user = [&](const QByteArray &login, bool attacks, int first) {
            RawConnection connection(proxy.port());
            for (int i = first; i < first + 150; ++i) {
                const QByteArray id = QByteArray::number(i);
                QByteArray request = "GET /qav/api/alerts/" + id + " HTTP/1.1\r\nHost: portal\r\nX-Portal-Session: " + login + "\r\n";
                // Bodies of 6 KB (past the service's limit) and of 3 KB.
                const QByteArray body = attacks ? hidden.left(i % 2 ? 3072 : 6144) : QByteArray();
                request += attacks ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body : "\r\n";
                const std::optional<RawAnswer> answer = connection.send(request) ? connection.readAnswer(30000) : std::nullopt;
                ++answered;
                // The attacker may be refused (a body past the service's
                // limit); an answer with alerts is always the asker's own.
                if (attacks && answer && answer->status >= 400 && answer->status < 500)
                    ++refused;
                else if (!ownAlerts(answer, QString::fromLatin1(id), QString::fromLatin1(login)))
                    ++wrong;
                if (!answer || answer->header("Connection").compare("close", Qt::CaseInsensitive) == 0)
                    return;
            }
        };
        std::vector<std::thread> users;
        users.emplace_back(user, "CLERK", true, 10000);
        users.emplace_back(user, "CLERK", true, 20000);
        users.emplace_back(user, "MANAGER", false, 30000);
        users.emplace_back(user, "MANAGER", false, 40000);
        for (std::thread &thread : users)
            thread.join();
        QCOMPARE(answered.load(), 600);
        QCOMPARE(wrong.load(), 0);
        // Behind the guide's configuration the service never sees a body.
        if (dropBodies)
            QCOMPARE(refused.load(), 0);
    }

    // Eight clients while one instance is killed and started again, then the
    // other stopped between two requests (with the embedded database, a
    // process stopped inside a write would hold the whole file; a SQL Server
    // session holds only its own rows) and resumed.
    void failover()
    {
        const QString nginx = nginxProgram();
        if (nginx.isEmpty())
            QSKIP("nginx is not installed (Debian package nginx; ./run installs it)");
        PortalDatabase data;
        constexpr int TimeLimitMs = 1000;
        const QString settings = QStringLiteral("TimeLimitMs=%1\nLogIds=true").arg(TimeLimitMs);
        auto first = std::make_unique<ServiceProcess>(QAV_WEB_PATH, data.server(), settings);
        ServiceProcess second(QAV_WEB_PATH, data.server(), settings);
        const int firstPort = first->port();
        QVERIFY(firstPort > 0 && second.port() > 0);
        Nginx proxy(nginx, {firstPort, second.port()}, true, TimeLimitMs);
        QVERIFY(proxy.isRunning());
        PortalClients clients(proxy.port(), 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));

        first->kill();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const QList<int> ranOnKilled = loggedIds(first->standardError());
        first = std::make_unique<ServiceProcess>(QAV_WEB_PATH, data.server(), settings, ServiceLaunch{firstPort, {}, true});
        QCOMPARE(first->port(), firstPort);
        QElapsedTimer restarted;
        restarted.start();
        QVERIFY(waitFor([&] { return !loggedIds(first->standardError()).isEmpty(); }, 10000));
        const qint64 takenAfterRestart = restarted.elapsed();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        QVERIFY(clients.pause());
        QVERIFY(second.signal(SIGSTOP));
        clients.resume();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const qint64 resumedAt = clients.now();
        QVERIFY(second.signal(SIGCONT));
        QElapsedTimer resumed;
        resumed.start();
        const auto takesNewRequests = [&] {
            const QList<int> ids = loggedIds(second.standardError());
            return std::any_of(ids.begin(), ids.end(), [&](int id) { return clients.sentAt(id) > resumedAt; });
        };
        QVERIFY(waitFor(takesNewRequests, 10000));
        const qint64 takenAfterResume = resumed.elapsed();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        clients.stop();

        // What ran on two instances: nginx sent it again after the first
        // instance died or hung while the request was there.
        QSet<int> ranTwice;
        const QList<int> ranOnFirst = ranOnKilled + loggedIds(first->standardError());
        const QSet<int> onFirst(ranOnFirst.begin(), ranOnFirst.end());
        for (int id : loggedIds(second.standardError())) {
            if (onFirst.contains(id))
                ranTwice.insert(id);
        }
        qInfo("%d requests: %d failed, %d wrong, the longest waited %lld ms (time limit %d ms); the restarted "
              "instance took requests %lld ms after it listened, the resumed one %lld ms after SIGCONT; %lld ran on both "
              "instances",
              clients.answered.load(), clients.failed.load(), clients.wrong.load(), qint64(clients.longestWaitMs.load()),
              TimeLimitMs, takenAfterRestart, takenAfterResume, qint64(ranTwice.size()));
        QVERIFY(clients.answered.load() > 100);
        QCOMPARE(clients.failed.load(), 0);
        QCOMPARE(clients.wrong.load(), 0);
        QVERIFY(clients.longestWaitMs.load() <= TimeLimitMs + 1000);
        QVERIFY(takenAfterRestart < 5000);
        QVERIFY(takenAfterResume < 5000);
    }
};

QTEST_GUILESS_MAIN(tst_WebNginx)
#include "tst_webnginx.moc"
