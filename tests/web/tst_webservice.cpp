// The web service without HTTP: routing and refusals, the alerts of a rule
// group as JSON, sessions that keep their output rows apart under concurrent
// requests, and the time limit.

#include "data/StatementLog.h"
#include "qav-web/AlertJson.h"
#include "qav-web/WebService.h"
#include "web/WebFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace qavweb;

namespace {

// The rows of refusedBeforeAnythingRuns_data() are built around this value: one changes only its
// last digit, another stops after "portal-token".
const QByteArray Token = "portal-token-0123456789";

// Everything a request needs, built anew by each test that uses it: a test database, the pool of
// sessions on it, the watchdog and the service. Tests call get() and read the answer with json();
// some reach into `data`, `pool` or `service` directly.
struct Service
{
    // The arguments matter to the tests on concurrency, group share and time limit; the others
    // take two sessions and a limit of 0.
    explicit Service(int poolSize = 2, int timeLimitMs = 0)
    {
        // `data` is declared first, so its database exists by the time the constructor body asks
        // for the server.
        settings.target.server = data.db.server();
        settings.target.database = "IMIS";
        settings.target.sqlUser = "qav";
        settings.target.level = 5;
        settings.timeLimitMs = timeLimitMs;
        settings.fixedText = true;
        // Ends the whole program, because a check that merely returned from the constructor would
        // let the test go on with a half-built fixture.
        if (!pool.open(settings.target, poolSize, nullptr))
            qFatal("the test database does not open");
        ServiceTokens tokens;
        // The token the tests send is the second of two, so a service that compared only the first
        // would fail nearly every test.
        tokens.portals.setTokens({"an-older-token-still-valid", Token});
        watchdog = std::make_unique<Watchdog>(settings.target);
        // The service gets a bare pointer to the watchdog; the fixture keeps the ownership.
        service = std::make_unique<WebService>(settings, tokens, pool, watchdog.get());
    }

    // An empty token sends no Authorization value at all, rather than "Bearer " with nothing after
    // it. An empty login likewise stands for a request without one.
    WebResponse get(const QByteArray &target, const QByteArray &login = "CLERK", const QByteArray &token = Token)
    {
        return service->handle({"GET", target, token.isEmpty() ? QByteArray() : "Bearer " + token, login});
    }

    // A body that is not a JSON object gives an empty object, so later checks fail on missing
    // fields instead of crashing.
    static QJsonObject json(const WebResponse &response)
    {
        return QJsonDocument::fromJson(response.body).object();
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // service goes before the watchdog and the pool it works with, and the database goes last.
    qav::test::WebDatabase data;
    WebSettings settings;
    SessionPool pool;
    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<WebService> service;
};

// Keeps the order of the answer, so comparing the list also checks the display order. An answer
// without alerts gives an empty list.
QStringList keywords(const QJsonObject &answer)
{
    QStringList list;
    for (const QJsonValue &alert : answer["alerts"].toArray())
        list.append(alert["keyword"].toString());
    return list;
}

} // namespace

class tst_WebService : public QObject
{
    Q_OBJECT

private slots:
    // One request covers the whole shape of an answer: order, fields, action, errors, notice and
    // group. The target names no group, and the answer must say that "web" was used.
    void alertsOfTheGroupInDisplayOrder()
    {
        Service s;
        const WebResponse response = s.get("/api/alerts/1002");
        QCOMPARE(response.status, 200);
        QCOMPARE(response.contentType, "application/json; charset=utf-8");
        const QJsonObject answer = Service::json(response);
        // Ranks 2, 3 (the output table), 4; the desktop rule is not run.
        QCOMPARE(keywords(answer), QStringList({"Balance due for 1002", "Written for 1002", "Seen by CLERK for 1002"}));
        const QJsonObject first = answer["alerts"].toArray().first().toObject();
        QCOMPARE(first["icon"].toInt(), 12);
        // The carriage return between the two lines survives the way through JSON. The tooltip
        // keeps only the first line and puts "(more)" for the rest.
        QCOMPARE(first["details"].toString(), "Owes 40.00\rsince May");
        QCOMPARE(first["tooltip"].toString(), "Owes 40.00 (more)");
        QCOMPARE(first["clipboardText"].toString(), "INV-1002");
        QCOMPARE(first["autoPopup"].toBool(), true);
        // The objects are compared whole, so any further key in the action would fail the test.
        QCOMPARE(first["action"].toObject(), QJsonObject({{"kind", "sql"}, {"description", "Flag it"}}));
        // The second alert was written to the output table and carries -1 in place of a rule
        // number.
        QCOMPARE(answer["alerts"].toArray()[1].toObject()["rule"].toInt(), -1);
        // The action's text never leaves the service.
        QVERIFY(!response.body.contains("update Invoices"));
        // The failing rule is named with its report.
        const QJsonArray errors = answer["errors"].toArray();
        // A failing rule costs one entry here and nothing else: the status is still 200 and the
        // other alerts are all present.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0]["rule"].toInt(), s.data.failingRule);
        QVERIFY(errors[0]["message"].toString().contains("NoSuchTable"));
        QVERIFY(answer["notice"].isNull());
        QCOMPARE(answer["group"].toString(), "web");
        QVERIFY(answer.contains("fixedText"));
    }

    // Every text of an alert comes back to a JSON reader as it was, whatever
    // characters it holds; text that is not valid UTF-16 comes back with
    // U+FFFD in place of the stray half.
    void textsComeBackAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");

        QString controls;
        // Builds the 32 characters from U+0000 to U+001F one by one, NUL included. JSON does not
        // allow them unescaped inside a string.
        for (char16_t c = 0; c < 0x20; ++c)
            controls.append(QChar(c));
        // A character past U+FFFF takes two UTF-16 units, here d83d and de00. The last two rows
        // use each half alone.
        const QString pair = QString::fromUtf16(u"\U0001F600");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("quotes and backslashes") << "say \"hi\" \\ \\\"" << "say \"hi\" \\ \\\"";
        QTest::newRow("every control character") << controls << controls;
        QTest::newRow("markup") << "</script><img src=x onerror=alert(1)>&amp;" << "</script><img src=x onerror=alert(1)>&amp;";
        QTest::newRow("line and paragraph separators") << QString::fromUtf16(u"a\u2028b\u2029c\u007f") << QString::fromUtf16(u"a\u2028b\u2029c\u007f");
        QTest::newRow("accents and a surrogate pair") << QString::fromUtf16(u"Zo\u00eb ") + pair << QString::fromUtf16(u"Zo\u00eb ") + pair;
        QTest::newRow("byte order marks") << QString::fromUtf16(u"\ufeffa\ufeff") << QString::fromUtf16(u"\ufeffa\ufeff");
        // Only the stray half is replaced; the x beside it must stay.
        QTest::newRow("lone high surrogate") << QString(QChar(0xd83d)) + "x" << QString(QChar(0xfffd)) + "x";
        QTest::newRow("lone low surrogate") << "x" + QString(QChar(0xde00)) << "x" + QString(QChar(0xfffd));
    }

    void textsComeBackAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        // The run is filled by hand and passed straight to alertRunJson(), so no database can
        // alter the characters on the way.
        AlertOutput alert;
        // The same text goes into four fields; the title has no assignment of its own and must
        // still come out as this text.
        alert.sKeyword = alert.sDescription = alert.sClipboardText = alert.sActionDescription = text;
        alert.sActionText = "exec p";
        qav::IdAlerts run;
        run.alerts = {alert};
        // Rule 0 must appear as null in the JSON, while 7 stays a number.
        run.errors = {{0, text}, {7, "m"}};
        run.listFull = true;
        run.fixedText = text;
        QJsonParseError error;
        const QJsonObject answer = QJsonDocument::fromJson(alertRunJson(run, text, "web"), &error).object();
        // The parse is checked by itself because a missing field also reads as an empty string,
        // which the "empty" row would accept in most comparisons.
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject first = answer["alerts"].toArray().first().toObject();
        for (const char *field : {"keyword", "title", "details", "clipboardText"})
            QCOMPARE(first[field].toString(), read);
        QCOMPARE(first["action"]["description"].toString(), read);
        QCOMPARE(answer["id"].toString(), read);
        QCOMPARE(answer["notice"].toString(), qav::AlertRules::limitNotice());
        QCOMPARE(answer["fixedText"].toString(), read);
        QCOMPARE(answer["errors"].toArray(), QJsonArray({QJsonObject{{"rule", QJsonValue::Null}, {"message", read}},
                                                        QJsonObject{{"rule", 7}, {"message", "m"}}}));
    }

    // An action's kind goes by the first letter of its ACTION_TYPE, in either
    // case and after leading spaces, as the desktop's alert item reads it.
    void actionKindByFirstLetter_data()
    {
        QTest::addColumn<QString>("actionType");
        QTest::addColumn<QString>("kind");

        QTest::newRow("SQL") << "SQL" << "sql";
        QTest::newRow("sql") << "sql" << "sql";
        QTest::newRow("SQLSilent") << "SQLSilent" << "sql";
        QTest::newRow("s after spaces") << "  s" << "sql";
        QTest::newRow("TaskCentre") << "TaskCentre" << "taskcentre";
        QTest::newRow("taskcentre") << "taskcentre" << "taskcentre";
        QTest::newRow("T") << "T" << "taskcentre";
        QTest::newRow("Launch") << "Launch" << "program";
        QTest::newRow("empty") << "" << "program";
        // Only spaces are skipped. The tab counts as the first character, so the kind falls to
        // "program", as it does for an empty type.
        QTest::newRow("tab before the letter") << "\tSQL" << "program";
    }

    void actionKindByFirstLetter()
    {
        QFETCH(QString, actionType);
        QFETCH(QString, kind);
        Service s;
        // The condition ties the new rule to the ID 4242. sqlLiteral() turns the type into a
        // quoted SQL value, so the empty one and the one with a tab reach the rule as they are.
        s.data.addRule(QStringLiteral("select 'Kind check' as KEYWORD, 'd' as DESCRIPTION, 'do it' as ACTION_TEXT, "
                                      "%1 as ACTION_TYPE where {id} = '4242'")
                           .arg(qav::text::sqlLiteral(actionType)));
        const QJsonArray alerts = Service::json(s.get("/api/alerts/4242"))["alerts"].toArray();
        // The other rules of the group answer for this ID too, so the alert is looked up by its
        // keyword and not by its position.
        const auto checked = std::find_if(alerts.begin(), alerts.end(),
                                          [](const QJsonValue &alert) { return alert["keyword"] == "Kind check"; });
        QVERIFY(checked != alerts.end());
        QCOMPARE(checked->toObject()["action"].toObject()["kind"].toString(), kind);
    }

    void anotherGroupAndTheLimit()
    {
        Service s;
        const QJsonObject answer = Service::json(s.get("/api/alerts/5?group=many"));
        // The list ends at 101 alerts, and the excess is reported in the notice, while the errors
        // stay empty.
        QCOMPARE(answer["alerts"].toArray().size(), 101);
        QCOMPARE(answer["alerts"].toArray().first()["keyword"].toString(), "Many 1");
        QVERIFY(answer["notice"].toString().startsWith("Critical error!  Exceeded maximum number of alert outputs"));
        QVERIFY(answer["errors"].toArray().isEmpty());

        // The sessions serve request after request: nothing of the full list
        // stays for the next ID.
        for (int i = 0; i < 3; ++i) {
            // Three requests on a pool of two sessions mean that at least one session serves twice
            // within this loop.
            const QJsonObject next = Service::json(s.get("/api/alerts/1002"));
            QCOMPARE(keywords(next), QStringList({"Balance due for 1002", "Written for 1002", "Seen by CLERK for 1002"}));
            QVERIFY(next["notice"].isNull());
        }
    }

    void refusedBeforeAnythingRuns_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("status");
        // True where the login has to be looked up in the database, false where the request must
        // be refused before any statement.
        QTest::addColumn<bool>("ranStatements");

        QTest::newRow("no token") << QByteArray("/api/alerts/1") << QByteArray("CLERK") << QByteArray() << 401 << false;
        // Same length as the valid token, with only the last digit changed.
        QTest::newRow("wrong token") << QByteArray("/api/alerts/1") << QByteArray("CLERK") << QByteArray("portal-token-0123456780") << 401 << false;
        QTest::newRow("prefix of a token") << QByteArray("/api/alerts/1") << QByteArray("CLERK") << QByteArray("portal-token") << 401 << false;
        QTest::newRow("icon without token") << QByteArray("/api/icons/1.png") << QByteArray("CLERK") << QByteArray() << 401 << false;
        // From here on the token is valid: a missing or bad login gives 403, while a missing or
        // wrong token gives 401.
        QTest::newRow("no login") << QByteArray("/api/alerts/1") << QByteArray() << Token << 403 << false;
        QTest::newRow("login with a control character") << QByteArray("/api/alerts/1") << QByteArray("CL\x01RK") << Token << 403 << false;
        QTest::newRow("unknown login") << QByteArray("/api/alerts/1") << QByteArray("MALLORY") << Token << 403 << true;
        // The quotes must stay part of the value that is looked up. If they ended the SQL literal,
        // the condition would hold for every user and the login would pass.
        QTest::newRow("login with a quote") << QByteArray("/api/alerts/1") << QByteArray("x' or '1'='1") << Token << 403 << true;
        QTest::newRow("ID longer than its column") << "/api/alerts/" + QByteArray(61, '7') << QByteArray("CLERK") << Token << 400 << false;
        // %0A is a line feed once decoded, so the ID has to be checked after percent-decoding.
        QTest::newRow("ID with a line feed") << QByteArray("/api/alerts/10%0A01") << QByteArray("CLERK") << Token << 400 << false;
        // C3 opens a two-byte UTF-8 sequence whose second byte is absent.
        QTest::newRow("ID of broken UTF-8") << QByteArray("/api/alerts/%C3") << QByteArray("CLERK") << Token << 400 << false;
        QTest::newRow("group longer than its column") << "/api/alerts/1?group=" + QByteArray(21, 'g') << QByteArray("CLERK") << Token << 400 << false;
        // The misspelt name is refused; if it were ignored, the default group would run in place
        // of the one the caller meant.
        QTest::newRow("unknown parameter") << QByteArray("/api/alerts/1?grup=web") << QByteArray("CLERK") << Token << 400 << false;
        QTest::newRow("unknown route") << QByteArray("/api/rules") << QByteArray("CLERK") << Token << 404 << false;
        QTest::newRow("path beyond the ID") << QByteArray("/api/alerts/1/x") << QByteArray("CLERK") << Token << 404 << false;
        QTest::newRow("no such icon") << QByteArray("/api/icons/0.png") << QByteArray("CLERK") << Token << 404 << false;
        QTest::newRow("icon past the catalogue") << QByteArray("/api/icons/99999.png") << QByteArray("CLERK") << Token << 404 << false;
    }

    void refusedBeforeAnythingRuns()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, login);
        QFETCH(QByteArray, token);
        QFETCH(int, status);
        QFETCH(bool, ranStatements);
        Service s;
        QStringList statements;
        // Set after the fixture is built, so statements run while the sessions open are not
        // counted.
        qav::setStatementLogger([&](const qav::StatementLogEntry &entry) { statements.append(entry.statement); });
        const WebResponse response = s.get(target, login, token);
        // The logger holds a reference to the local list, so it is removed before the checks: a
        // failing check returns at once and would leave it pointing at a list that no longer
        // exists.
        qav::setStatementLogger({});
        QCOMPARE(response.status, status);
        QCOMPARE(response.contentType, "application/json; charset=utf-8");
        QCOMPARE(response.header("X-Content-Type-Options"), "nosniff");
        QVERIFY(!Service::json(response)["error"].toString().isEmpty());
        // At most the look-up of the login: no rule.
        if (ranStatements) {
            // Exactly one statement, and only its beginning is compared, so the way the login is
            // quoted is not fixed here.
            QCOMPARE(statements.size(), 1);
            QVERIFY(statements.first().startsWith("select count(*) from Users where UserId = "));
        } else {
            QCOMPARE(statements, QStringList());
        }
    }

    void otherMethodsAreRefused()
    {
        Service s;
        // Calls handle() directly because get() can send only GET. Token and login are valid, so
        // the method alone explains the refusal.
        const WebResponse response = s.service->handle({"POST", "/api/alerts/1", "Bearer " + Token, "CLERK"});
        QCOMPARE(response.status, 405);
    }

    void pageIconsAndHealth()
    {
        Service s;
        // The page is served without token and login, unlike the icon below, which needs its
        // token.
        const WebResponse page = s.get("/widget?id=1001", QByteArray(), QByteArray());
        QCOMPARE(page.status, 200);
        QCOMPARE(page.contentType, "text/html; charset=utf-8");
        const QByteArray policy = page.header("Content-Security-Policy");
        // The policy admits the script by its SHA-256 hash, so a browser would not run one whose
        // bytes differ from those hashed.
        QVERIFY2(policy.startsWith("default-src 'none'; script-src 'sha256-"), policy.constData());
        QVERIFY(policy.contains("frame-ancestors 'self'"));
        // The placeholder must have been replaced by the script.
        QVERIFY(!page.body.contains("@SCRIPT@"));

        const WebResponse icon = s.get("/api/icons/12.png");
        QCOMPARE(icon.status, 200);
        QCOMPARE(icon.contentType, "image/png");
        // The first four bytes of the PNG signature. The escape ends at P, which is not a
        // hexadecimal digit.
        QVERIFY(icon.body.startsWith("\x89PNG"));
        QVERIFY(icon.header("Cache-Control").contains("max-age"));

        const WebResponse health = s.get("/health", QByteArray(), QByteArray());
        QCOMPARE(health.status, 200);
        QCOMPARE(Service::json(health)["database"].toString(), "ok");
    }

    void concurrentRequestsKeepTheirOwnRows()
    {
        // Six clients share three sessions, so sessions pass from one client to another while
        // requests are waiting.
        Service s(3);
        std::atomic<int> wrong{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 6; ++c) {
            // `c` is copied because it changes while the threads run. The rest is used by
            // reference and must outlive them, which the joins below ensure.
            clients.emplace_back([&, c] {
                for (int i = 0; i < 15; ++i) {
                    // No two requests share an ID: client 0 uses 2000 to 2014, client 5 uses 2500
                    // to 2514. A row from another request therefore shows at once.
                    const QString id = QString::number(2000 + c * 100 + i);
                    const WebResponse response = s.get("/api/alerts/" + id.toUtf8());
                    const QStringList list = keywords(Service::json(response));
                    const bool right = response.status == 200
                                       && list == QStringList({"Balance due for " + id, "Written for " + id,
                                                               "Seen by CLERK for " + id});
                    // Failures are only counted here, since a check macro would return from this
                    // lambda and not from the test. The main thread compares the count after the
                    // joins.
                    if (!right)
                        ++wrong;
                }
            });
        }
        // A std::thread that is destroyed without being joined ends the program.
        for (std::thread &client : clients)
            client.join();
        QCOMPARE(wrong.load(), 0);
    }

    // A text that the database holds with a leading U+FEFF keeps it: the
    // embedded database's reading dropped it.
    void aLeadingByteOrderMarkComesBack()
    {
        Service s;
        // The mark is tested both at the head of a literal and as a whole literal joined to the
        // ID. The rule gets a group of its own, so it is the only alert to expect from it.
        s.data.addRule(QString::fromUtf16(u"select '\ufeffMarked' as KEYWORD, '\ufeff' || {id} as DESCRIPTION"), "mark");
        const QJsonObject answer = Service::json(s.get("/api/alerts/12?group=mark"));
        const QChar mark(0xfeff);
        QCOMPARE(answer["alerts"][0]["keyword"].toString(), mark + QString("Marked"));
        QCOMPARE(answer["alerts"][0]["details"].toString(), mark + QString("12"));
    }

    // One group whose rules are slow holds at most all sessions but one: the
    // other groups still get one, and the health check says the service is
    // alive without waiting when every session is at work.
    void aSlowGroupLeavesASessionToTheOthers()
    {
        using namespace std::chrono_literals;
        Service s(3);
        QCOMPARE(s.pool.groupShare(), 2);
        // 0ms asks for a session without waiting. Each lease holds its session until it is reset
        // or destroyed, which stands in for two slow runs.
        std::optional<SessionPool::Lease> first = s.pool.acquire(0ms, "slow"), second = s.pool.acquire(0ms, "slow");
        QVERIFY(first && second);
        // Refused although the third session is still free, because the group has reached its
        // share of two.
        QVERIFY(!s.pool.acquire(0ms, "slow"));
        const WebResponse fast = s.get("/api/alerts/1002");
        QCOMPARE(fast.status, 200);
        QCOMPARE(keywords(Service::json(fast)).size(), 3);

        // The request above has given its session back, so this lease takes the last one and
        // leaves none for the health check.
        std::optional<SessionPool::Lease> third = s.pool.acquire(0ms, "other");
        QVERIFY(third);
        const WebResponse health = s.get("/health", QByteArray(), QByteArray());
        QCOMPARE(health.status, 200);
        QCOMPARE(Service::json(health)["database"].toString(), "busy");
        // With one lease returned, "slow" holds one session and is below its share again.
        second.reset();
        QVERIFY(s.pool.acquire(0ms, "slow"));
    }

    // A token that no request could ever send (a blank, a control character,
    // a character past ASCII) stops the start, naming its line.
    void aTokenThatCouldNeverMatchIsRefused_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("blank inside") << QByteArray("portal token 0123456789");
        QTest::newRow("tab inside") << QByteArray("portal\ttoken-0123456789");
        QTest::newRow("past ASCII") << QByteArray("portal-t\xc3\xb6ken-0123456789");
        QTest::newRow("DEL") << QByteArray("portal-token-0123456789\x7f");
    }

    void aTokenThatCouldNeverMatchIsRefused()
    {
        QFETCH(QByteArray, token);
        QTemporaryDir dir;
        QFile file(dir.filePath("tokens"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# the portal's tokens\nportal-token-0123456789\n" + token + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TokenStore tokens;
        QString error;
        QVERIFY(!tokens.load(file.fileName(), &error));
        QVERIFY2(error.contains(file.fileName() + ":3:"), qPrintable(error));
    }

    // The connection comes from the desktop host's [Session] values, checked
    // as the host checks them; the password never comes from the file.
    void connectionOfTheSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QString>("error"); // empty: the file serves
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("level");
        // The blanks inside the quotes are dropped, and the level is 1 when the file gives none.
        // The password and UserId lines are there to be ignored, as the last two checks of the
        // test confirm.
        QTest::newRow("the desktop host's values")
            << QByteArray("SQLHostName=\" IMIS-DSN \"\nSQLDatabase=IMIS\nSQLUserPassword=in-the-file\nUserId=MANAGER\n")
            << "" << "IMIS-DSN" << 1;
        // A server that starts with "sqlite:" is kept with its prefix.
        QTest::newRow("with a level") << QByteArray("SQLHostName=sqlite:/srv/qav.db\nLevelSystem=8\n") << ""
                                      << "sqlite:/srv/qav.db" << 8;
        QTest::newRow("no server") << QByteArray() << "[Session] SQLHostName is empty" << "" << 0;
        QTest::newRow("server of blanks") << QByteArray("SQLHostName=\"  \"\n") << "SQLHostName is empty" << "" << 0;
        QTest::newRow("the prefix alone") << QByteArray("SQLHostName=sqlite:\n") << "names no database file" << "" << 0;
        // 100 is the first value past the range. The server is valid, so the level alone causes
        // the error.
        QTest::newRow("level out of range") << QByteArray("SQLHostName=IMIS-DSN\nLevelSystem=100\n")
                                            << "LevelSystem must be a whole number from 0 to 99" << "" << 0;
    }
    void connectionOfTheSettingsFile()
    {
        QFETCH(QByteArray, session);
        QFETCH(QString, error);
        QFETCH(QString, server);
        QFETCH(int, level);
        QTemporaryDir dir;
        QFile file(dir.filePath("web.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Session]\n" + session + "[Web]\nTokensFile=/etc/qav/web.tokens\n");
        file.close();

        WebSettings settings;
        QString problem;
        const bool read = readWebSettings(file.fileName(), &settings, &problem);
        // Holds in both directions: a file expected to serve must be read, and one with an
        // expected error must not.
        QVERIFY2(read == error.isEmpty(), qPrintable(problem));
        if (!read) {
            // The rows give only a part of the message. Their server and level are fillers, which
            // is why the test returns before comparing them.
            QVERIFY2(problem.contains(error), qPrintable(problem));
            return;
        }
        QCOMPARE(settings.target.server, server);
        QCOMPARE(settings.target.level, level);
        QCOMPARE(settings.target.password, QString());
        QCOMPARE(settings.target.imisUser, QString());
    }

    // Each watch fires at its own deadline, whether the watchdog was idle,
    // waiting for a later deadline, or waiting for one whose watch ended.
    void theWatchdogKeepsEveryDeadline()
    {
        using namespace std::chrono_literals;
        Watchdog watchdog(qav::ConnectionTarget{});
        // Keeps the function itself, so every now() below reads the clock afresh.
        const auto now = Watchdog::Clock::now;
        // The watchdog is handed pointers to these flags, so a watch has to be finished before its
        // flag goes out of scope. They are atomic because another thread may set them while the
        // test polls.
        std::atomic<bool> late{false}, early{false}, ended{false}, after{false};
        // One hour is never reached in the test; it keeps the watchdog waiting for a far deadline,
        // which the 50 ms watch must then cut short.
        const quint64 lateTicket = watchdog.watch(0, now() + 1h, &late);
        const quint64 earlyTicket = watchdog.watch(0, now() + 50ms, &early);
        QTRY_VERIFY_WITH_TIMEOUT(early.load(), 5000);
        // finish() returns true for a watch that has fired and false for one that ended before its
        // deadline.
        QVERIFY(watchdog.finish(earlyTicket));

        const quint64 endedTicket = watchdog.watch(0, now() + 100ms, &ended);
        QVERIFY(!watchdog.finish(endedTicket));
        // Set while the watchdog may still be waiting for the 100 ms deadline of the watch that
        // just ended.
        const quint64 afterTicket = watchdog.watch(0, now() + 300ms, &after);
        QTRY_VERIFY_WITH_TIMEOUT(after.load(), 5000);
        QVERIFY(watchdog.finish(afterTicket));
        // By now the 300 ms watch has fired, so the 100 ms deadline has passed too; a flag still
        // unset shows that finish() really cancelled it.
        QVERIFY(!ended.load());
        QVERIFY(!late.load());
        QVERIFY(!watchdog.finish(lateTicket));
    }

    void aRunPastTheTimeLimitAnswers504AndTheSessionRecovers()
    {
        // With a single session, the second request can only be served by the one whose run was
        // cut off after 300 ms.
        Service s(1, 300);
        QElapsedTimer timer;
        timer.start();
        const WebResponse slow = s.get("/api/alerts/1?group=slow");
        QCOMPARE(slow.status, 504);
        // The bound is far above 300 ms to leave room for a busy machine.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // The one session of the pool was reset and serves the next request.
        const WebResponse next = s.get("/api/alerts/7");
        QCOMPARE(next.status, 200);
        // All three alerts are back, the one from the output table included, so the reset session
        // can write its rows again.
        QCOMPARE(keywords(Service::json(next)).size(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_WebService)
#include "tst_webservice.moc"
