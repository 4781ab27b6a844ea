// qav-web behind a real nginx (Debian's package; skipped without it), started
// by the test with the guide's configuration (docs/nginx/), and two portal
// users, one of whom sends GETs with bodies that hold the other's requests:
// no user ever gets an answer that is not their own. Once with the guide's
// lines that drop bodies, once without them, where the service's own reading
// is the only wall.

#include "web/RawHttp.h"
#include "web/ServiceProcess.h"
#include "web/WebFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <thread>

using qav::test::RawAnswer;
using qav::test::RawConnection;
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
// (the service's port and the token filled in), and stands in for the
// portal's sign-in with a header that names the signed-in user.
class Nginx
{
public:
    Nginx(const QString &program, int servicePort, bool dropBodies)
    {
        const QString conf = m_dir.filePath("conf");
        QDir().mkpath(conf + "/qav-web");
        QByteArray upstream = readFile(QAV_NGINX_DIR "/upstream.conf");
        upstream.replace("127.0.0.1:8080", "127.0.0.1:" + QByteArray::number(servicePort));
        QByteArray location = readFile(QAV_NGINX_DIR "/location.conf");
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

} // namespace

class tst_WebNginx : public QObject
{
    Q_OBJECT

private slots:
    void noUserGetsAnotherUsersAnswer_data()
    {
        QTest::addColumn<bool>("dropBodies");
        QTest::newRow("the guide's configuration") << true;
        QTest::newRow("without the lines that drop bodies") << false;
    }

    void noUserGetsAnotherUsersAnswer()
    {
        QFETCH(bool, dropBodies);
        const QString nginx = QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/local/sbin", "/usr/bin"});
        if (nginx.isEmpty())
            QSKIP("nginx is not installed (Debian package nginx; ./run installs it)");
        qav::test::WebDatabase data;
        data.db.run("insert into Users (UserId, AccessKeywords) values ('MANAGER', '')");
        data.db.run(QStringLiteral("update tqav_AlertDefinitions set ENABLED = 0 where SEQN = %1").arg(data.failingRule));
        data.db.run("delete from tqav_AlertDefinitions where CRITERIA like '%Note %' or CRITERIA like '%pwned%'");
        ServiceProcess service(QAV_WEB_PATH, data.db.server());
        QVERIFY(service.port() > 0);
        Nginx proxy(nginx, service.port(), dropBodies);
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
};

QTEST_GUILESS_MAIN(tst_WebNginx)
#include "tst_webnginx.moc"
