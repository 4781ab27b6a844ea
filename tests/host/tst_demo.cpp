// The headless demo (apps/qav-host/demo/demo.script, as `./run demo` runs it
// without a display) runs to its end on a fresh demo database, and its trace
// shows every way of acting on an alert: a menu, a zoom, a copy, an SQL
// action, a program launched, a task queued, and alerts that act by
// themselves.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Whether every key of the expected object is in the actual one, with the
// same value.
bool matches(const QJsonObject &expected, const QJsonObject &actual)
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (actual.value(it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace

class tst_Demo : public QObject
{
    Q_OBJECT

private slots:
    void demoShowsEveryWayOfActing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString database = dir.filePath(QStringLiteral("demo.db"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));

        QProcess init;
        init.setProcessEnvironment(environment);
        init.start(QStringLiteral(QAV_HOST_PATH), {QStringLiteral("--init-db"), database, QStringLiteral("--demo-data")});
        QVERIFY(init.waitForFinished(60000));
        QCOMPARE(init.exitCode(), 0);

        QFile scriptFile(QStringLiteral(QAV_DEMO_SCRIPT));
        QVERIFY(scriptFile.open(QIODevice::ReadOnly | QIODevice::Text));
        const QByteArray script = scriptFile.readAll().replace("@DB@", database.toUtf8());

        QProcess host;
        host.setProcessEnvironment(environment);
        host.setWorkingDirectory(dir.path());
        host.start(QStringLiteral(QAV_HOST_PATH), {QStringLiteral("--script"), QStringLiteral("-")});
        QVERIFY(host.waitForStarted());
        host.write(script);
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(120000));
        const QString errors = QString::fromUtf8(host.readAllStandardError());
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(errors));

        QList<QJsonObject> trace;
        for (const QByteArray &line : host.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                trace.append(QJsonDocument::fromJson(line).object());
        }
        const QList<QPair<const char *, QJsonObject>> wanted = {
            {"a menu, its zoom chosen", {{"event", "PopupMenu"}, {"choice", "&Zoom details"}}},
            {"the zoomed details", {{"event", "MessageBox"}, {"title", "Balance due"}}},
            {"a copy", {{"event", "Clipboard"}, {"action", "set"}, {"text", "Balance due: $125.50"}}},
            {"the note that the SQL action wrote, after Refresh", {{"event", "Dump"}, {"path", "lblMore"}, {"text", "1-5 (15)"}}},
            {"a task queued", {{"event", "TaskCentreQueue"}, {"task", 12}}},
            {"a program launched", {{"event", "StartProgram"}, {"program", "xdg-open"}, {"task", 4242}}},
            {"details that pop up by themselves", {{"event", "MessageBox"}, {"title", "Legal hold"}}},
            {"a reference copied by itself", {{"event", "Clipboard"}, {"action", "set"}, {"text", "C-2231"}}},
            {"a beep", {{"event", "Beep"}}},
        };
        for (const auto &[what, expected] : wanted) {
            const bool found = std::any_of(trace.cbegin(), trace.cend(),
                                           [&](const QJsonObject &line) { return matches(expected, line); });
            QVERIFY2(found, what);
        }
        // The SQL action, the task, the launch and the automated action.
        const auto launched = std::count_if(trace.cbegin(), trace.cend(), [](const QJsonObject &line) {
            return matches({{"event", "MessageBox"}, {"title", "Action launched"}}, line);
        });
        QCOMPARE(launched, 4);
    }
};

QTEST_GUILESS_MAIN(tst_Demo)
#include "tst_demo.moc"
