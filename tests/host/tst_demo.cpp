// The headless demo (apps/qav-host/demo/demo.script, as `./run demo` runs it
// without a display) runs to its end on a fresh demo database, and its trace
// shows every way of acting on an alert: a menu, a zoom, a copy, an SQL
// action, a program launched, a task queued, and alerts that act by
// themselves. The desktop window's picture (`--screenshot`, the demo's other
// half) never waits for a person: a message box fails it, naming the box.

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
QProcessEnvironment headless()
{
    // The child inherits the whole system environment, so search paths and library lookups stay as
    // they are; two variables differ.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A password set in the developer's shell would otherwise reach the host and make the run
    // depend on who starts it.
    environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));
    return environment;
}

// Has the host itself create and fill demo.db inside dir. A crash or a nonzero exit code comes
// back as an empty string, which both tests check before they go on. The file lives only as long
// as dir does.
QString makeDemoDatabase(const QTemporaryDir &dir)
{
    const QString database = dir.filePath(QStringLiteral("demo.db"));
    QProcess init;
    init.setProcessEnvironment(headless());
    init.start(QStringLiteral(QAV_HOST_PATH), {QStringLiteral("--init-db"), database, QStringLiteral("--demo-data")});
    init.waitForFinished(60000);
    return init.exitStatus() == QProcess::NormalExit && init.exitCode() == 0 ? database : QString();
}

// A subset test: keys that only the actual line has are ignored, so {"event":"Beep"} matches a
// beep with further fields. A missing key reads as an undefined value, which equals none of the
// expected ones.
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
        const QString database = makeDemoDatabase(dir);
        QVERIFY(!database.isEmpty());

        QFile scriptFile(QStringLiteral(QAV_DEMO_SCRIPT));
        QVERIFY(scriptFile.open(QIODevice::ReadOnly | QIODevice::Text));
        // The script names its database as @DB@, because the temporary path is known only at run
        // time. The replacement must come before the script is sent.
        const QByteArray script = scriptFile.readAll().replace("@DB@", database.toUtf8());

        QProcess host;
        host.setProcessEnvironment(headless());
        host.setWorkingDirectory(dir.path());
        // The dash goes with the script being written to the host's standard input below, so the
        // edited text never needs a file.
        host.start(QStringLiteral(QAV_HOST_PATH), {QStringLiteral("--script"), QStringLiteral("-")});
        QVERIFY(host.waitForStarted());
        host.write(script);
        // Closing the channel marks the end of the script. A host that reads to the end of its
        // input would otherwise wait until the time limit.
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(120000));
        const QString errors = QString::fromUtf8(host.readAllStandardError());
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(errors));

        QList<QJsonObject> trace;
        // The trace is one JSON object a line. The split leaves an empty piece after the last
        // newline, which is skipped.
        for (const QByteArray &line : host.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                trace.append(QJsonDocument::fromJson(line).object());
        }
        // Each entry is looked for anywhere in the trace, so their order here says nothing about
        // the order of events. The text is what a failure prints.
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
        // The search above proves presence only; the exact count also fails on a launch too many.
        QCOMPARE(launched, 4);
    }

    // The run's errors, exactly: every box named once, its lines broken by
    // line feeds only (a carriage return alone would send a terminal back to
    // the start of the line), and nothing of the offscreen window system.
    void screenshotNeverWaitsForAPerson_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrText"); // empty: a picture
        const QString box = QStringLiteral("qav-host: a message box needs someone to answer it, and nobody is there: ");
        QTest::newRow("demo values") << "CurrentId=1001" << 0 << "";
        QTest::newRow("unknown host version")
            << "MasterVersion=4.2" << 1
            << box + "\"Unknown iMIS version\" (Ok)\nThis version of QAV has not been\n"
                     "tested on iMIS versions prior to 4.41.\nThe application may not perform correctly.\n";
        QTest::newRow("overflowing level")
            << "LevelSystem=99999999999" << 1
            << box + "\"Velquor for iMIS\" (Ok)\nOverflow\nin QAV.ctlQAV.Shared_Initialize at line 290\nSource: QAV\n";
        QTest::newRow("details broken by a carriage return")
            << "CurrentId=1003" << 1
            << box + "\"Legal hold\" (Ok)\nCase C-2231 is with the lawyers.\n"
                     "Say nothing about it; pass any question to Legal.\n\nRank=1\n"
                   + box + "\"Action launched\" (Ok)\nThe action was launched successfully.\n";
    }
    void screenshotNeverWaitsForAPerson()
    {
        QFETCH(QString, value);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrText);
        QTemporaryDir dir;
        const QString database = makeDemoDatabase(dir);
        QVERIFY(!database.isEmpty());
        const QString picture = dir.filePath(QStringLiteral("desktop.png"));
        // A desktop session's own runtime folder, as a login gives it.
        QTemporaryDir runtime;
        QProcessEnvironment environment = headless();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

        QProcess host;
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(QAV_HOST_PATH),
                   {QStringLiteral("--settings"), QStringLiteral(QAV_DEMO_SETTINGS), QStringLiteral("--value"),
                    QStringLiteral("SQLHostName=sqlite:") + database, QStringLiteral("--value"), value,
                    QStringLiteral("--screenshot"), picture});
        const bool ended = host.waitForFinished(150000);
        if (!ended)
            host.kill();
        QVERIFY2(ended, "qav-host --screenshot waits for someone to answer");
        const QString errors = QString::fromUtf8(host.readAllStandardError());
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QVERIFY2(host.exitCode() == exitCode, qPrintable(errors));
        QCOMPARE(errors, stderrText);
        QCOMPARE(QFile::exists(picture), stderrText.isEmpty());
    }
};

// The test process needs no display of its own, as the windows belong to the child.
QTEST_GUILESS_MAIN(tst_Demo)
#include "tst_demo.moc"
