// The alert page in a real browser (headless Chromium), in frames of a page
// of the test's own, reached through a proxy that sets the token and the
// login as a portal does: it shows the alerts, pages, copies, shows hostile
// texts as text without running them, and its screenshot is taken.

#include "web/ServiceProcess.h"
#include "web/WebFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QImage>
#include <QTest>

#include <httplib.h>

#include <thread>

using qav::test::ServiceProcess;

namespace {

// The portal's part: it adds the token and the login of its signed-in user
// to every request for the service, and serves the harness page.
class PortalProxy
{
public:
    PortalProxy(int servicePort, const QByteArray &harness) : m_client("127.0.0.1", servicePort)
    {
        m_server.Get("/harness.html", [harness](const httplib::Request &, httplib::Response &out) {
            out.set_content(harness.toStdString(), "text/html; charset=utf-8");
        });
        m_server.Get(".*", [this](const httplib::Request &request, httplib::Response &out) {
            const httplib::Headers headers{{"Authorization", std::string("Bearer ") + ServiceProcess::Token},
                                           {"X-QAV-User", "CLERK"}};
            std::lock_guard lock(m_mutex);
            const auto answer = m_client.Get(request.target, headers);
            if (!answer) {
                out.status = 502;
                return;
            }
            out.status = answer->status;
            for (const char *name : {"Content-Security-Policy", "X-Content-Type-Options", "Cache-Control"})
                out.set_header(name, answer->get_header_value(name));
            out.set_content(answer->body, answer->get_header_value("Content-Type"));
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PortalProxy()
    {
        m_server.stop();
        m_thread.join();
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

private:
    httplib::Server m_server;
    httplib::Client m_client;
    std::mutex m_mutex;
    std::thread m_thread;
    int m_port = 0;
};

QStringList chromiumArguments(const QString &profile)
{
    return {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-dev-shm-usage",
            "--user-data-dir=" + profile, "--hide-scrollbars"};
}

QByteArray runChromium(const QString &chromium, const QStringList &arguments)
{
    QProcess process;
    process.start(chromium, arguments);
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

} // namespace

class tst_WebBrowser : public QObject
{
    Q_OBJECT

private slots:
    void thePageInABrowser()
    {
        const QString chromium = QStandardPaths::findExecutable("chromium");
        if (chromium.isEmpty())
            QSKIP("chromium is not installed");
        qav::test::WebDatabase data;
        ServiceProcess service(QAV_WEB_PATH, data.db.server());
        QVERIFY(service.port() > 0);
        QFile harnessFile(QAV_WEB_HARNESS);
        QVERIFY(harnessFile.open(QIODevice::ReadOnly));
        PortalProxy portal(service.port(), harnessFile.readAll());
        QTemporaryDir profile;

        const QByteArray dom = runChromium(chromium, chromiumArguments(profile.path())
                                                         << "--virtual-time-budget=15000" << "--dump-dom"
                                                         << portal.url("/harness.html"));
        const QRegularExpressionMatch match = QRegularExpression("<pre id=\"result\">([A-Za-z0-9+/=]+)</pre>")
                                                  .match(QString::fromUtf8(dom));
        QVERIFY2(match.hasMatch(), dom.left(2000).constData());
        const QJsonObject seen = QJsonDocument::fromJson(QByteArray::fromBase64(match.captured(1).toLatin1())).object();

        // Five of eight alerts, by rank, with their icons and tooltips; the
        // flagged alert's details open by themselves.
        QCOMPARE(strings(seen["first"]), QStringList({"Balance due for 1001", "Written for 1001",
                                                      "Seen by CLERK for 1001", "Note 1 for 1001", "Note 2 for 1001"}));
        QCOMPARE(seen["range"].toString(), "1-5 (8)");
        QCOMPARE(seen["tooltip"].toString(), "Owes 40.00 (more)");
        QCOMPARE(seen["popup"].toString(), "Owes 40.00\nsince May");
        QCOMPARE(strings(seen["icons"]).first(), "api/icons/12.png");
        QVERIFY(seen["iconsLoaded"].toBool());
        // Paging one alert a step, as the panel's spinner does.
        QCOMPARE(strings(seen["paged"]).first(), "Seen by CLERK for 1001");
        QCOMPARE(seen["pagedRange"].toString(), "3-7 (8)");
        QCOMPARE(seen["nextDisabled"].toBool(), false);
        QCOMPARE(seen["lastRange"].toString(), "4-8 (8)");
        QCOMPARE(seen["lastNextDisabled"].toBool(), true);
        QCOMPARE(seen["clickedDetails"].toString(), "Note details 2");
        QCOMPARE(seen["copied"].toString(), "INV-1001");
        QCOMPARE(seen["copiedStatus"].toString(), "Copied.");
        // Hostile texts are shown as the characters they are; nothing ran.
        QCOMPARE(seen["hostileKeyword"].toString(), "<script>parent.pwned = 1</script> for 666");
        QCOMPARE(seen["hostileDetails"].toString(), "<img src=x onerror=\"parent.pwned = 2\"> & <b>bold</b>");
        QCOMPARE(seen["hostileElements"].toInt(), 0);
        QVERIFY(seen["pwned"].isNull());

        const QString screenshot = QDir(QAV_WEB_SCREENSHOT_DIR).filePath("web-widget.png");
        QFile::remove(screenshot);
        runChromium(chromium, chromiumArguments(profile.path())
                                  << "--window-size=380,430" << "--virtual-time-budget=10000"
                                  << "--screenshot=" + screenshot << portal.url("/widget?id=1001"));
        QVERIFY(QImage(screenshot).width() == 380);
    }
};

QTEST_GUILESS_MAIN(tst_WebBrowser)
#include "tst_webbrowser.moc"
