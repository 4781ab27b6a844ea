// qav-web against hostile clients over raw sockets: a body that hides another
// user's request, headers that try to pass for another login, malformed
// framing, pipelining, 64 MB of header lines, idle and dripping sockets, and
// a stop signal while clients hold connections. Every user gets their own
// alerts, a refused request runs no rule, and every answer is the service's.

#include "web/RawHttp.h"
#include "web/ServiceProcess.h"
#include "web/WebFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <thread>

using qav::test::RawAnswer;
using qav::test::RawConnection;
using qav::test::ServiceProcess;
using qav::test::rawGet;

namespace {

const QByteArray Token = ServiceProcess::Token;

// The web fixture with a second user, and a rule that logs every run of the
// group's rules with its ID and login, so that a test sees what ran.
struct LoggedDatabase
{
    LoggedDatabase()
    {
        data.db.run("insert into Users (UserId, AccessKeywords) values ('MANAGER', '')");
        data.db.run("create table RequestLog (ID varchar(60), LOGIN varchar(60))");
        data.addRule("insert into RequestLog (ID, LOGIN) values ({id}, {user})");
    }

    QStringList runs()
    {
        QStringList list;
        const QList<qav::SqlResult> results = data.db.run("select ID, LOGIN from RequestLog order by rowid");
        for (const auto &row : results.first().rows)
            list.append(row[0].toDisplayText() + u' ' + row[1].toDisplayText());
        return list;
    }

    qav::test::WebDatabase data;
};

// Whether an answer holds the alerts of `id`, as `login` sees them.
bool alertsOf(const std::optional<RawAnswer> &answer, const QString &id, const QString &login)
{
    if (!answer || answer->status != 200)
        return false;
    QStringList keywords;
    for (const QJsonValue &alert : QJsonDocument::fromJson(answer->body).object()["alerts"].toArray())
        keywords.append(alert["keyword"].toString());
    return keywords.contains("Balance due for " + id) && keywords.contains("Seen by " + login + " for " + id);
}

QByteArray chunked(const QByteArray &body)
{
    return QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

} // namespace

class tst_WebAttacks : public QObject
{
    Q_OBJECT

private slots:
    // A GET whose body is a whole request of another user (with the token),
    // then a second user's request on the same connection: each user gets
    // their own alerts, and the hidden request runs nothing.
    void aBodyIsNeverServedAsARequest_data()
    {
        QTest::addColumn<QByteArray>("framing");
        QTest::addColumn<bool>("isChunked");
        QTest::newRow("Content-Length") << QByteArray("Content-Length: %1\r\n") << false;
        QTest::newRow("chunked") << QByteArray("Transfer-Encoding: chunked\r\n") << true;
    }

    void aBodyIsNeverServedAsARequest()
    {
        QFETCH(QByteArray, framing);
        QFETCH(bool, isChunked);
        LoggedDatabase db;
        ServiceProcess service(QAV_WEB_PATH, db.data.db.server());
        QVERIFY(service.port() > 0);
        const QByteArray hidden = rawGet("/api/alerts/6666", "MANAGER", Token);
        const QByteArray body = isChunked ? chunked(hidden) : hidden;
        RawConnection connection(service.port());
        QVERIFY(connection.send(rawGet("/api/alerts/1001", "CLERK", Token, framing.replace("%1", QByteArray::number(hidden.size())))
                                + body + rawGet("/api/alerts/2002", "MANAGER", Token)));
        QVERIFY(alertsOf(connection.readAnswer(), "1001", "CLERK"));
        QVERIFY(alertsOf(connection.readAnswer(), "2002", "MANAGER"));
        QVERIFY(!connection.readAnswer(500));
        QCOMPARE(db.runs(), QStringList({"1001 CLERK", "2002 MANAGER"}));
    }

    // Refused before any rule runs, with the service's headers and a JSON
    // error; a request whose framing cannot be trusted closes the connection.
    void refusedAndNothingRuns_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes");

        const QByteArray line = "GET /api/alerts/1 HTTP/1.1\r\nHost: qav\r\nAuthorization: Bearer " + Token + "\r\n";
        QTest::newRow("percent-encoded login") << rawGet("/api/alerts/1", "%4DANAGER", Token) << 403 << false;
        QTest::newRow("encoded NUL in the login") << rawGet("/api/alerts/1", "CLERK%00MANAGER", Token) << 403 << false;
        QTest::newRow("NUL in the login") << rawGet("/api/alerts/1", QByteArray("CLERK\0MANAGER", 13), Token) << 400 << true;
        QTest::newRow("NUL after the login") << rawGet("/api/alerts/1", QByteArray("CLERK\0", 6), Token) << 400 << true;
        QTest::newRow("percent-encoded token") << rawGet("/api/alerts/1", "CLERK", QByteArray(Token).replace("-", "%2D")) << 401 << false;
        QTest::newRow("two logins") << line + "X-QAV-User: CLERK\r\nX-QAV-User: MANAGER\r\n\r\n" << 400 << true;
        QTest::newRow("two tokens") << line + "X-QAV-User: CLERK\r\nAuthorization: Bearer x\r\n\r\n" << 400 << true;
        QTest::newRow("a line ending in a bare LF") << line + "X-QAV-User: MANAGER\nX-QAV-User: CLERK\r\n\r\n" << 400 << true;
        QTest::newRow("Content-Length 1e20") << line + "X-QAV-User: CLERK\r\nContent-Length: 1e20\r\n\r\n" << 400 << true;
        QTest::newRow("Content-Length -1") << line + "X-QAV-User: CLERK\r\nContent-Length: -1\r\n\r\n" << 400 << true;
        QTest::newRow("Content-Length 4097") << line + "X-QAV-User: CLERK\r\nContent-Length: 4097\r\n\r\n" << 413 << true;
        QTest::newRow("Content-Length and chunked") << line + "X-QAV-User: CLERK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" << 400 << true;
        QTest::newRow("header past 16 KB") << line + "X-Filler: " + QByteArray(17000, 'a') + "\r\n\r\n" << 431 << true;
        QTest::newRow("target past 4 KB") << rawGet("/api/alerts/1?group=" + QByteArray(5000, 'g'), "CLERK", Token) << 414 << true;
        QTest::newRow("TRACE") << rawGet("/api/alerts/1", "CLERK", Token).replace("GET", "TRACE") << 405 << false;
        QTest::newRow("PROPFIND") << rawGet("/api/alerts/1", "CLERK", Token).replace("GET", "PROPFIND") << 405 << false;
        QTest::newRow("lower-case get") << rawGet("/api/alerts/1", "CLERK", Token).replace("GET", "get") << 405 << false;
        QTest::newRow("a line feed in the ID") << rawGet("/api/alerts/%0a", "CLERK", Token) << 400 << false;
        QTest::newRow("a line feed after the ID") << rawGet("/api/alerts/1%0a", "CLERK", Token) << 400 << false;
        QTest::newRow("group twice") << rawGet("/api/alerts/1?group=other&group=web", "CLERK", Token) << 400 << false;
        QTest::newRow("no such route") << rawGet("/api/rules", "CLERK", Token) << 404 << false;
    }

    void refusedAndNothingRuns()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(bool, closes);
        LoggedDatabase db;
        ServiceProcess service(QAV_WEB_PATH, db.data.db.server());
        QVERIFY(service.port() > 0);
        RawConnection connection(service.port());
        QVERIFY(connection.send(bytes));
        const std::optional<RawAnswer> answer = connection.readAnswer();
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        QCOMPARE(answer->header("Content-Type"), "application/json; charset=utf-8");
        QCOMPARE(answer->header("X-Content-Type-Options"), "nosniff");
        QCOMPARE(answer->header("Referrer-Policy"), "no-referrer");
        QCOMPARE(answer->header("Content-Security-Policy"), "default-src 'none'; frame-ancestors 'none'");
        QVERIFY(!QJsonDocument::fromJson(answer->body).object()["error"].toString().isEmpty());
        if (status == 405)
            QCOMPARE(answer->header("Allow"), "GET, HEAD");
        QCOMPARE(connection.closedByPeer(closes ? 30000 : 300), closes);
        QCOMPARE(db.runs(), QStringList());
    }

    // Requests sent at once are answered at once, in their order; a HEAD
    // answer has no body that could pass for the next answer.
    void pipelinedRequestsInTheirOrder()
    {
        LoggedDatabase db;
        ServiceProcess service(QAV_WEB_PATH, db.data.db.server());
        QVERIFY(service.port() > 0);
        RawConnection connection(service.port());
        QVERIFY(connection.send(rawGet("/api/alerts/1", "CLERK", Token) + rawGet("/api/alerts/2", "MANAGER", Token)
                                + rawGet("/api/alerts/3", "MANAGER", Token).replace("GET", "HEAD")
                                + rawGet("/api/alerts/4", "CLERK", Token, "Connection: close\r\n")));
        QVERIFY(alertsOf(connection.readAnswer(), "1", "CLERK"));
        QVERIFY(alertsOf(connection.readAnswer(), "2", "MANAGER"));
        const std::optional<RawAnswer> head = connection.readAnswer(30000, true);
        QVERIFY(head);
        QCOMPARE(head->status, 200);
        QVERIFY(head->header("Content-Length").toInt() > 0);
        QVERIFY(alertsOf(connection.readAnswer(), "4", "CLERK"));
        QVERIFY(connection.closedByPeer());
    }

    // Four connections that each send up to 64 MB of header lines get 431;
    // the service reads no more than its limit of any of them.
    void headersOf64MegabytesKeepMemoryBounded()
    {
        qav::test::WebDatabase data;
        ServiceProcess service(QAV_WEB_PATH, data.db.server());
        QVERIFY(service.port() > 0);
        const qint64 before = qav::test::residentKb(service.processId());
        std::atomic<int> refused{0};
        std::vector<std::thread> attackers;
        for (int i = 0; i < 4; ++i) {
            attackers.emplace_back([&] {
                RawConnection connection(service.port());
                const QByteArray line = "X-Filler: " + QByteArray(4084, 'a') + "\r\n";
                bool sending = connection.send("GET /api/alerts/1 HTTP/1.1\r\nHost: qav\r\n");
                for (qint64 sent = 0; sending && sent < 64 << 20 && !connection.readable(); sent += line.size())
                    sending = connection.send(line);
                const std::optional<RawAnswer> answer = connection.readAnswer(30000);
                if (answer && answer->status == 431)
                    ++refused;
            });
        }
        for (std::thread &attacker : attackers)
            attacker.join();
        QCOMPARE(refused.load(), 4);
        const qint64 after = qav::test::residentKb(service.processId());
        QVERIFY2(after - before < 32 * 1024, qPrintable(QStringLiteral("%1 KB, then %2 KB").arg(before).arg(after)));
        RawConnection fresh(service.port());
        QVERIFY(fresh.send(rawGet("/api/alerts/5", "CLERK", Token)));
        QVERIFY(alertsOf(fresh.readAnswer(), "5", "CLERK"));
    }

    // 200 idle and 40 dripping sockets, more than the service keeps open: a
    // fresh request is still answered (the idle ones make room). Its time is
    // measured in bench_webclients.
    void idleAndDrippingSocketsLeaveRoom()
    {
        qav::test::WebDatabase data;
        ServiceProcess service(QAV_WEB_PATH, data.db.server(), "MaxConnections=100");
        QVERIFY(service.port() > 0);
        std::vector<std::unique_ptr<RawConnection>> attackers;
        for (int i = 0; i < 200; ++i)
            attackers.push_back(std::make_unique<RawConnection>(service.port()));
        const QByteArray header = rawGet("/api/alerts/1", "CLERK", Token);
        for (int i = 0; i < 40; ++i) {
            attackers.push_back(std::make_unique<RawConnection>(service.port()));
            attackers.back()->send(header.left(1 + i % 20));
        }
        for (int i = 0; i < 3; ++i) {
            RawConnection fresh(service.port());
            QVERIFY(fresh.send(rawGet("/api/alerts/" + QByteArray::number(700 + i), "CLERK", Token)));
            QVERIFY(alertsOf(fresh.readAnswer(), QString::number(700 + i), "CLERK"));
        }
    }

    // A header that never ends gets 408 at the request's deadline.
    void aHeaderThatNeverEndsIsCut()
    {
        qav::test::WebDatabase data;
        ServiceProcess service(QAV_WEB_PATH, data.db.server(), "RequestTimeoutMs=300");
        QVERIFY(service.port() > 0);
        RawConnection dripping(service.port());
        QVERIFY(dripping.send("GET /api/alerts/1 HTTP/1.1\r\nHo"));
        const std::optional<RawAnswer> answer = dripping.readAnswer();
        QVERIFY(answer);
        QCOMPARE(answer->status, 408);
        QCOMPARE(answer->header("X-Content-Type-Options"), "nosniff");
        QVERIFY(dripping.closedByPeer());
    }

    // SIGTERM ends the service within its drain time, with an idle socket, a
    // dripping one and a request whose rules run without a time limit.
    void aStopSignalEndsItWhateverClientsDo()
    {
        qav::test::WebDatabase data;
        ServiceProcess service(QAV_WEB_PATH, data.db.server(), "TimeLimitMs=0\nDrainMs=500");
        QVERIFY(service.port() > 0);
        RawConnection idle(service.port()), dripping(service.port()), slow(service.port());
        QVERIFY(dripping.send("GET /api/alerts/1 HTTP/1.1\r\nHo"));
        QVERIFY(slow.send(rawGet("/api/alerts/1?group=slow", "CLERK", Token)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QCOMPARE(service.stop(), 0);
        QVERIFY(idle.closedByPeer(0) && dripping.closedByPeer(0));
    }
};

QTEST_GUILESS_MAIN(tst_WebAttacks)
#include "tst_webattacks.moc"
