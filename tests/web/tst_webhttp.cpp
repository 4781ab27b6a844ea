// The qav-web program over HTTP: it starts on a free port of 127.0.0.1, serves
// the routes with their headers, answers what it cannot read with a JSON
// error, and stops on SIGTERM.

#include "web/ServiceProcess.h"
#include "web/WebFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <sys/socket.h>

using qav::test::ServiceProcess;

// Drives a running qav-web process with httplib's client and compares statuses, headers and bodies
// with what the fixture's rules must yield. Each test function builds its own database and starts
// its own process, so no state passes between them. Two of them go through ServiceProcess, which
// writes the settings and tokens and reports the port; the last starts the program directly,
// because it needs a tokens file that ServiceProcess would not write. The database is declared
// before the service, so it is destroyed after the process has stopped.
class tst_WebHttp : public QObject
{
    Q_OBJECT

private slots:
    void servesOverHttp()
    {
        qav::test::WebDatabase data;
        ServiceProcess service(QAV_WEB_PATH, data.db.server());
        QVERIFY(service.port() > 0);
        httplib::Client client("127.0.0.1", service.port());

        const auto health = client.Get("/health");
        QVERIFY(health);
        QCOMPARE(health->status, 200);
        QCOMPARE(QByteArray::fromStdString(health->body), "{\"database\":\"ok\"}");

        // Sent without a token or login, so the 401 shows that the route asks for them; the same
        // path succeeds below once the headers are added.
        const auto refused = client.Get("/api/alerts/1001");
        QCOMPARE(refused->status, 401);
        QCOMPARE(refused->get_header_value("Content-Type"), "application/json; charset=utf-8");
        QCOMPARE(refused->get_header_value("X-Content-Type-Options"), "nosniff");

        const httplib::Headers headers{{"Authorization", std::string("Bearer ") + ServiceProcess::Token},
                                       {"X-QAV-User", "CLERK"}};
        const auto alerts = client.Get("/api/alerts/1001", headers);
        QCOMPARE(alerts->status, 200);
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(alerts->body)).object();
        // Of the group "web", ID 1001 gets one balance alert, one login alert, one from the output
        // table and five notes: 1 + 1 + 1 + 5 = 8. The hostile rule matches only ID 666, and the
        // failing rule adds nothing. The balance alert comes first because its rank 2 is the
        // lowest; the others have 3, 4 and 11 to 15.
        QCOMPARE(answer["alerts"].toArray().size(), 8);
        QCOMPARE(answer["alerts"].toArray().first().toObject()["keyword"].toString(), "Balance due for 1001");
        QVERIFY2(QRegularExpression("^rules;dur=\\d+\\.\\d{3}, service;dur=\\d+\\.\\d{3}$")
                     .match(QString::fromStdString(alerts->get_header_value("Server-Timing")))
                     .hasMatch(),
                 alerts->get_header_value("Server-Timing").c_str());

        const auto icon = client.Get("/api/icons/12.png", headers);
        QCOMPARE(icon->status, 200);
        QCOMPARE(icon->get_header_value("Content-Type"), "image/png");

        const auto page = client.Get("/widget?id=1001");
        QCOMPARE(page->status, 200);
        QVERIFY(page->get_header_value("Content-Security-Policy").find("script-src 'sha256-") != std::string::npos);

        // Carries the valid token and login, so that the method alone is the reason for the
        // refusal.
        const auto posted = client.Post("/api/alerts/1001", headers, "x", "text/plain");
        QCOMPARE(posted->status, 405);
        QCOMPARE(posted->get_header_value("Content-Type"), "application/json; charset=utf-8");

        // stop() returns the exit code only after a normal exit, and -1 when the process had to be
        // killed, so 0 means that it ended by itself in time.
        QCOMPARE(service.stop(), 0);
    }

    // A reverse proxy keeps its connection to the service open: many requests
    // travel on one connection, not a new one every few requests.
    void oneConnectionCarriesManyRequests()
    {
        qav::test::WebDatabase data;
        ServiceProcess service(QAV_WEB_PATH, data.db.server());
        QVERIFY(service.port() > 0);
        httplib::Client client("127.0.0.1", service.port());
        client.set_keep_alive(true);
        const httplib::Headers headers{{"Authorization", std::string("Bearer ") + ServiceProcess::Token},
                                       {"X-QAV-User", "CLERK"}};
        // A reconnect would normally give the client's socket another local port, so the set would
        // grow to two or more.
        QSet<int> localPorts;
        for (int i = 0; i < 20; ++i) {
            const auto answer = client.Get("/api/alerts/" + std::to_string(2000 + i), headers);
            QVERIFY(answer);
            QCOMPARE(answer->status, 200);
            sockaddr_in local{};
            // getsockname reads and overwrites the length, so it is set anew in each pass.
            socklen_t length = sizeof local;
            QCOMPARE(getsockname(client.socket(), reinterpret_cast<sockaddr *>(&local), &length), 0);
            localPorts.insert(ntohs(local.sin_port));
        }
        QCOMPARE(localPorts.size(), 1);
    }

    void refusesToStartWithATokensFileOthersCanRead()
    {
        qav::test::WebDatabase data;
        QTemporaryDir dir;
        QFile tokens(dir.filePath("tokens"));
        tokens.open(QIODevice::WriteOnly);
        tokens.write("portal-token-0123456789\n");
        tokens.close();
        // The token itself is a valid one; the read permission for others is what this file has
        // beyond those ServiceProcess writes.
        tokens.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QFile settings(dir.filePath("web.ini"));
        settings.open(QIODevice::WriteOnly);
        settings.write(("[Session]\nSQLHostName=" + data.db.server() + "\n[Web]\nPort=0\nTokensFile=" + tokens.fileName() + "\n").toUtf8());
        settings.close();
        QProcess process;
        process.start(QAV_WEB_PATH, {"--settings", settings.fileName()});
        // The process has to end without a signal: one that started serving would still run after
        // 30 s and fail here.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("may be read or written by others"));
    }
};

QTEST_GUILESS_MAIN(tst_WebHttp)
#include "tst_webhttp.moc"
