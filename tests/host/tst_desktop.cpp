// The desktop host as staff use it: the connection dialog refuses values that
// cannot work, searching only filters the list, and choosing a record in the
// list brings its alerts into the docked panel.

#include "data/EmbeddedDatabase.h"
#include "platform/ControlFactory.h"
#include "qav-host/ConnectionDialog.h"
#include "qav-host/DemoData.h"
#include "qav-host/DemoTaskCentre.h"
#include "qav-host/Host.h"
#include "qav-host/MainWindow.h"
#include "qav-host/RememberedConnection.h"
#include "qav-host/RuleTools.h"
#include "qav-host/StatementTrace.h"
#include "qav-host/Trace.h"
#include "support/RecordingPlatform.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>

#include <cstdio>

using qavhost::DesktopConnection;

namespace {

// The host's trace written to a temporary file, read back as text.
class TraceFile
{
public:
    TraceFile() : m_file(std::tmpfile()), trace(m_file) {}
    ~TraceFile() { std::fclose(m_file); }

    // Reads the file from its start without ending the trace. The flush brings buffered lines into
    // the file first, and the seek to the end lets the host go on appending; without it, later
    // events could overwrite earlier ones. Calls can therefore be repeated, and the size of one
    // result serves as the offset for what comes later.
    QByteArray text() const
    {
        std::fflush(m_file);
        std::rewind(m_file);
        QByteArray traced;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, m_file))
            traced.append(buffer, qsizetype(n));
        std::fseek(m_file, 0, SEEK_END);
        return traced;
    }

private:
    // Declared before trace, because members are built in the order of declaration and trace is
    // given this open file.
    FILE *m_file;

public:
    qavhost::Trace trace;
};

} // namespace

class tst_Desktop : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString demo;
    // Set once by initTestCase. The object is the plugin's root instance, so nothing here deletes
    // it.
    qav::ControlFactory *factory = nullptr;
    qav::test::RecordingPlatform platform;

    // Needs the path that initTestCase stores in demo. The result is a new value on each call, so
    // a test can change the user or the server without touching the next one's values.
    qav::ConnectionTarget demoValues() const
    {
        qav::ConnectionTarget values;
        values.server = QStringLiteral("sqlite:") + demo;
        values.database = QStringLiteral("IMIS");
        values.sqlUser = QStringLiteral("qav");
        values.imisUser = QStringLiteral("MANAGER");
        return values;
    }

    static void startValues(qavhost::Host &host)
    {
        host.setSessionValue(QStringLiteral("lvSession.MasterVersion"), QStringLiteral("20.2.66"));
        host.setSessionValue(QStringLiteral("lvSession.LevelSystem"), QStringLiteral("5"));
    }

    // A host with the start values of a clerk's session and its desktop
    // window, not yet connected; the trace goes to a file of its own.
    struct Desktop
    {
        // The order of these three members matters: the host is given the trace, and the window is
        // given the host. Destruction runs the other way, so the window goes while its host and
        // the trace still exist.
        TraceFile traced;
        qavhost::Host host;
        qavhost::MainWindow window;

        Desktop(qav::ControlFactory &factory, qav::Platform &platform)
            : host(factory, traced.trace), window(started(host), factory, platform)
        {
        }

        // Called within the initializer list, so that the session values are set after the host is
        // built and before the window's constructor receives it. It returns the same host, not a
        // copy.
        static qavhost::Host &started(qavhost::Host &host)
        {
            startValues(host);
            return host;
        }
    };

    // A window shown, with the keyboard, and connected to the demo database.
    static bool shownAndConnected(qavhost::MainWindow &window, const qav::ConnectionTarget &values)
    {
        window.show();
        window.activateWindow();
        QString error;
        if (!QTest::qWaitForWindowActive(&window) || !window.connectTo(values, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        // The panel's dock shows once the window has its turn.
        return QTest::qWaitFor([&window] {
            auto *dock = window.findChild<QDockWidget *>(QStringLiteral("alerts"));
            return dock && dock->isVisible();
        });
    }

    // Where a record's row of the list is, in the window.
    static QPoint rowInWindow(qavhost::MainWindow &window, const QString &id)
    {
        QTableView *records = window.recordView();
        const QModelIndexList found
            = records->model()->match(records->model()->index(0, 0), Qt::DisplayRole, id, 1, Qt::MatchExactly);
        if (found.isEmpty())
            return {};
        return records->viewport()->mapTo(&window, records->visualRect(found.first()).center());
    }

private slots:
    void initTestCase()
    {
        demo = dir.filePath(QStringLiteral("demo.db"));
        // The database is created before the demo rows are loaded, as the rows need its tables.
        qav::embedded::createDatabase(demo);
        qavhost::loadDemoData(demo);
        // Static, so that the loader outlives this function; the tests use the instance it returns
        // until the run ends.
        static QPluginLoader loader(QStringLiteral(QAV_PLUGIN_PATH));
        factory = qobject_cast<qav::ControlFactory *>(loader.instance());
        QVERIFY2(factory, qPrintable(loader.errorString()));
        // From here on the message boxes of the controls land in platform.boxes, where the tests
        // read them, and no one has to click them away.
        factory->setPlatform(&platform);
    }

    void init()
    {
        // An answer left over from one test would be given to the first question of the next, and
        // an old box would spoil its counts.
        platform.boxes.clear();
        platform.answers.clear();
    }

    void connectionProblems_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("imisUser");
        QTest::addColumn<QString>("problem"); // empty: the values can work
        // Two blanks, not an empty string: a server of nothing but spaces counts as empty too.
        QTest::newRow("empty server") << "  " << "MANAGER" << "The server value is empty";
        QTest::newRow("no file after the prefix") << "sqlite:" << "MANAGER" << "names no database file";
        QTest::newRow("missing file") << "sqlite:/no/such/file.db" << "MANAGER" << "does not exist";
        QTest::newRow("no iMIS user") << "IMIS-DSN" << "" << "The iMIS user is empty";
        // A name without the sqlite: prefix is taken as a data source, so no file is looked for
        // and the dialog accepts it.
        QTest::newRow("data source") << "IMIS-DSN" << "MANAGER" << "";
    }
    void connectionProblems()
    {
        QFETCH(QString, server);
        QFETCH(QString, imisUser);
        QFETCH(QString, problem);
        DesktopConnection values;
        values.target.server = server;
        values.target.imisUser = imisUser;
        qavhost::ConnectionDialog dialog(values);
        // Called directly on a dialog that is never shown. A dialog's result starts as Rejected,
        // so a refused accept() leaves that value, and problem() tells why.
        dialog.accept();
        if (problem.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.problem(), QString());
        } else {
            QCOMPARE(dialog.result(), int(QDialog::Rejected)); // the dialog stays open
            QVERIFY2(dialog.problem().contains(problem), qPrintable(dialog.problem()));
        }
    }

    void passwordFieldIsMasked()
    {
        qavhost::ConnectionDialog dialog({demoValues()});
        auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("password"));
        QVERIFY(password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    void choosingARecordShowsItsAlerts()
    {
        Desktop desktop(*factory, platform);
        // Bound by reference, so these names are the members of desktop themselves.
        auto &[traced, host, window] = desktop;
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        // With fewer records, narrowing the list to one would prove little.
        QVERIFY(window.recordCount() >= 3);

        // Find Jane Doe and choose her with Enter.
        auto *search = window.findChild<QLineEdit *>(QStringLiteral("search"));
        search->setText(QStringLiteral("jane"));
        QCOMPARE(window.recordCount(), 1);
        QTableView *records = window.recordView();
        // Making a row current in code is not yet choosing it: the session's CurrentId is still
        // empty on the next line, and only the Return key sets it.
        records->setCurrentIndex(records->model()->index(0, 0));
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QString());
        QTest::keyClick(records, Qt::Key_Return);

        QWidget *panel = host.site(QLatin1String(qavhost::MainWindow::PanelName))->control();
        // Items are found by object name with their index in brackets, so this is the first alert
        // of the panel.
        QWidget *first = panel->findChild<QWidget *>(QStringLiteral("detDetail(0)"));
        QVERIFY(first);
        QCOMPARE(first->property("Keyword").toString(), QStringLiteral("Balance due"));
        // The title is checked at both ends: the host traced the control's request, and the dock
        // that holds the panel shows it.
        QVERIFY(traced.text().contains(R"({"event":"SetWindowTitle","control":"panel","title":"ID 1001"})"));
        QCOMPARE(window.findChild<QDockWidget *>(QStringLiteral("alerts"))->windowTitle(), QStringLiteral("ID 1001"));
        QVERIFY(platform.boxes.isEmpty());
    }

    // The demo's TaskCentre action, performed with the "!" button, reaches the
    // stand-in client, which shows what a server would have been asked to run.
    void demoTaskCentreShowsTheQueuedTask()
    {
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        // Must stay in scope until the button is clicked. Declared after desktop, it is destroyed
        // first, so the window that its callback refers to still exists for as long as it does.
        qavhost::DemoTaskCentre taskCentre([&window](const QString &text) { window.statusBar()->showMessage(text); });
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        window.showRecord(QStringLiteral("1001"));

        QWidget *panel = host.site(QLatin1String(qavhost::MainWindow::PanelName))->control();
        QWidget *item = nullptr;
        // The item is picked by its keyword and not by its index, so the test does not depend on
        // where the rule stands among the record's alerts.
        for (QWidget *candidate : panel->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^detDetail")))) {
            if (candidate->property("Keyword").toString() == QStringLiteral("Do not call"))
                item = candidate;
        }
        QVERIFY(item);
        auto *action = item->findChild<QPushButton *>(QStringLiteral("cmdAction"));
        QVERIFY(action && action->isEnabled());
        QTest::mouseClick(action, Qt::LeftButton);

        const QString message = window.statusBar()->currentMessage();
        // The message is checked from its start and from its end. The value after USER_FROM_QAV=
        // lies between the two and is left open.
        QVERIFY2(message.startsWith(QStringLiteral("TaskCentre (demo): task 12 on tc.example.org queued with "
                                                   "ID_FROM_QAV=1001, USER_FROM_QAV=")),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("PARAM1_FROM_QAV=LETTER, PARAM2_FROM_QAV=Do not call")),
                 qPrintable(message));
        QCOMPARE(platform.boxTexts(), QStringList{QStringLiteral("The action was launched successfully.")});
    }

    // Closed with its close button, a tool window opens again, any number of
    // times, with a title and at a size that the window does not offer to
    // change; opening it while it is open brings the same one to the front.
    void toolWindowsReopen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("editor") << "editor";
        QTest::newRow("preview") << "preview";
    }
    void toolWindowsReopen()
    {
        QFETCH(QString, name);
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        window.show();
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        for (int round = 0; round < 3; ++round) {
            window.openTool(name);
            qavhost::ControlSite *site = host.site(name);
            QVERIFY(site);
            QWidget *tool = site->window();
            QVERIFY(tool->isVisible());
            QVERIFY(!tool->windowTitle().isEmpty());
            QCOMPARE(tool->minimumSize(), site->control()->size());
            QCOMPARE(tool->maximumSize(), site->control()->size());
            // The editor's grid opens on its first column, every time.
            if (auto *grid = tool->findChild<QTableView *>(QStringLiteral("grdQAVResults"))) {
                QTest::qWait(20);
                QCOMPARE(grid->horizontalScrollBar()->value(), 0);
                QCOMPARE(grid->visualRect(grid->model()->index(0, 0)).left(), 0);
            }
            window.openTool(name);
            QCOMPARE(host.site(name), site);

            QVERIFY(tool->close());
            QTRY_VERIFY(!host.site(name));
        }
        QVERIFY2(platform.boxes.isEmpty(), qPrintable(platform.boxTexts().join(u'|')));
    }

    // A change of user ends the controls of the old session and starts them
    // again: the editor that MANAGER opened checks CLERK's access and closes.
    void switchingUserRestartsTheControls()
    {
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        window.show();
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        window.openTool(QStringLiteral("editor"));
        QVERIFY(host.site(QStringLiteral("editor")));
        // A QPointer turns null when its widget is deleted, which lets the test prove below that
        // the old panel is gone and not merely hidden.
        QPointer<QWidget> oldPanel = host.site(QLatin1String(qavhost::MainWindow::PanelName))->control();
        // Cleared here so that the single box counted below comes from the change of user.
        platform.boxes.clear();

        qav::ConnectionTarget clerk = demoValues();
        clerk.imisUser = QStringLiteral("CLERK");
        QVERIFY2(window.connectTo(clerk, &error), qPrintable(error));
        // The old session's editor is not carried over: it was started again for CLERK, refused
        // with one Access Denied box, and left no site. The panel, in contrast, is there again as
        // a new control.
        QVERIFY(!host.site(QStringLiteral("editor")));
        QCOMPARE(platform.boxes.size(), 1);
        QCOMPARE(platform.boxes.first().title, QStringLiteral("Access Denied"));
        QVERIFY(oldPanel.isNull());
        QVERIFY(host.site(QLatin1String(qavhost::MainWindow::PanelName)));
        platform.boxes.clear();
    }

    // Choosing a record names it in the window before the panel hears of it:
    // the panel shows the record only once its rules have run and acted, so a
    // record's details that pop up by themselves come while the panel still
    // shows the last record. The window says whose they are, and who works on
    // which database; never the password.
    void chosenRecordShowsBeforeItsAlerts()
    {
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        qav::ConnectionTarget values = demoValues();
        values.password = QStringLiteral("Secret-7");
        QVERIFY(shownAndConnected(window, values));
        const QString connection = QStringLiteral("MANAGER on IMIS at sqlite:%1 (SQL user qav)").arg(demo);
        auto *chosen = window.findChild<QLabel *>(QStringLiteral("chosenRecord"));
        QVERIFY(chosen && chosen->isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("QAV: ") + connection);
        QCOMPARE(chosen->text(), QStringLiteral("No record chosen"));

        QWindow *screen = window.windowHandle();
        QTest::mouseClick(screen, Qt::LeftButton, {}, rowInWindow(window, QStringLiteral("1001")));
        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("alerts"));
        QCOMPARE(dock->windowTitle(), QStringLiteral("ID 1001"));
        QVERIFY(platform.boxes.isEmpty());

        QStringList seen; // at each box: the window's title, the record above the panel, the panel's title
        platform.duringMessageBox = [&] { seen << window.windowTitle() << chosen->text() << dock->windowTitle(); };
        const auto stopWatching = qScopeGuard([this] { platform.duringMessageBox = nullptr; });
        QTest::mouseClick(screen, Qt::LeftButton, {}, rowInWindow(window, QStringLiteral("1003")));

        QCOMPARE(platform.boxes.value(0).title, QStringLiteral("Legal hold"));
        const QString ruth = QStringLiteral("1003 Ruth Green");
        QCOMPARE(seen.mid(0, 3), (QStringList{QStringLiteral("QAV: %1 \u2013 %2").arg(ruth, connection), ruth,
                                              QStringLiteral("ID 1001")}));
        QCOMPARE(dock->windowTitle(), QStringLiteral("ID 1003"));
        QCOMPARE(chosen->text(), ruth);
        QVERIFY(!seen.join(u' ').contains(u"Secret-7"));
        platform.boxes.clear();
    }

    // The icon lies over its item in a box of the panel's own, and the pointer
    // goes through it to the item: a double-click zooms, the right button
    // opens the item's menu, a click does nothing, as on the rest of the item.
    void iconTakesThePointerForItsItem_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QStringList>("asked"); // of the platform
        QTest::newRow("double-click") << int(Qt::LeftButton) << true << QStringList{"box:Balance due"};
        QTest::newRow("right button") << int(Qt::RightButton) << false << QStringList{"menu"};
        QTest::newRow("click") << int(Qt::LeftButton) << false << QStringList{};
    }
    void iconTakesThePointerForItsItem()
    {
        QFETCH(int, button);
        QFETCH(bool, twice);
        QFETCH(QStringList, asked);
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        QVERIFY(shownAndConnected(window, demoValues()));
        window.showRecord(QStringLiteral("1001"));
        QWidget *panel = host.site(QLatin1String(qavhost::MainWindow::PanelName))->control();
        auto *icon = panel->findChild<QLabel *>(QStringLiteral("picAlertIcon(0)"));
        QVERIFY(icon && icon->isVisible() && !icon->pixmap().isNull());
        platform.events.clear();

        // At the icon's place in the window, as the mouse gives it.
        const QPoint at = icon->mapTo(&window, icon->rect().center());
        if (twice)
            QTest::mouseDClick(window.windowHandle(), Qt::MouseButton(button), {}, at);
        else
            QTest::mouseClick(window.windowHandle(), Qt::MouseButton(button), {}, at);
        QCOMPARE(platform.events, asked);
        platform.boxes.clear();
        platform.menus.clear();
    }

    // Down in the search box goes on into the list, to the first record it
    // shows, and chooses nothing; End and Home in the list choose the last
    // and the first record shown.
    void keysMoveThroughTheRecords()
    {
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        QVERIFY(shownAndConnected(window, demoValues()));
        auto *search = window.findChild<QLineEdit *>(QStringLiteral("search"));
        search->setFocus();
        QWindow *keyboard = window.windowHandle();
        for (char key : {'e', 'e'})
            QTest::keyClick(keyboard, key);
        QCOMPARE(window.recordCount(), 2); // Ruth Green and Evergreen Nursing Association
        QTest::keyClick(keyboard, Qt::Key_Down);
        QTableView *records = window.recordView();
        QCOMPARE(QApplication::focusWidget(), records);
        QCOMPARE(records->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("1003"));
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QString());

        QTest::keyClick(keyboard, Qt::Key_End);
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("2005"));
        QTest::keyClick(keyboard, Qt::Key_Home);
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("1003"));

        // Back in the search box, Down goes to the record the list marks.
        search->setFocus();
        QTest::keyClick(keyboard, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), records);
        QCOMPARE(records->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("1003"));
        platform.boxes.clear();
    }

    // The values are remembered only once a connection with them worked.
    void valuesRememberedAfterTheyWorked()
    {
        // A file in the temporary folder, so that the settings of whoever runs the test are
        // neither read nor changed.
        const QString settings = dir.filePath(QStringLiteral("remembered.ini"));
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        QString error;
        QVERIFY2(window.connectAndRemember({demoValues()}, &error, settings), qPrintable(error));
        QCOMPARE(qavhost::rememberedConnection(settings).target.server, demoValues().server);

        DesktopConnection missing{demoValues()};
        // Two different failures follow. This path does not exist; the folder after it does exist
        // but cannot be opened as a database, and there the error has to name the server and the
        // path.
        missing.target.server = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("none.db"));
        QVERIFY(!window.connectAndRemember(missing, &error, settings));
        QVERIFY2(error.contains(u"database file"), qPrintable(error));
        DesktopConnection broken{demoValues()};
        broken.target.server = QStringLiteral("sqlite:") + dir.path(); // a folder, not a database
        QVERIFY(!window.connectAndRemember(broken, &error, settings));
        QVERIFY2(error.contains(u"server") && error.contains(dir.path()), qPrintable(error));
        // After both failures the file still holds the server that worked first.
        QCOMPARE(qavhost::rememberedConnection(settings).target.server, demoValues().server);
        platform.boxes.clear();
    }

    // Tools > Survey runs the rule runner on the host's connection and hands
    // the page it writes to the desktop's launcher; the status bar names the
    // report's file. When the launcher cannot start, or it (or the browser it
    // waits for) ends with an error, the host shows the report in a window of
    // its own and says why and where the report is.
    void surveyShowsItsReport_data()
    {
        QTest::addColumn<QString>("launcher"); // a shell script; empty: a program that is not there
        QTest::addColumn<QString>("reason");   // empty: the browser has it
        QTest::newRow("browser") << "echo \"$1\" > \"$0.opened\"" << "";
        QTest::newRow("browser fails")
            << "echo 'no browser for text/html' >&2; exit 3" << "%1 ended with exit code 3: no browser for text/html";
        QTest::newRow("browser crashes") << "kill -SEGV $$" << "%1 ended abnormally";
        QTest::newRow("no launcher") << "" << "cannot start %1 (";
    }
    void surveyShowsItsReport()
    {
        QFETCH(QString, launcher);
        QFETCH(QString, reason);
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        const QString program = dir.filePath(QStringLiteral("launcher-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        if (!launcher.isEmpty()) {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n" + launcher.toUtf8() + "\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qavhost::RuleTools &tools = window.ruleTools();
        tools.setProgram(QStringLiteral(QAV_RULES_PATH));
        tools.setLauncher(program);
        const auto viewer = [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->objectName() == u"reportViewer" && top->isVisible())
                    return top;
            }
            return static_cast<QWidget *>(nullptr);
        };
        const QString where = QStringLiteral("The survey's report is in ");
        window.findChild<QAction *>(QStringLiteral("surveyRules"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window.statusBar()->currentMessage().startsWith(where) || !platform.boxes.isEmpty(),
                                 120000);
        const QString report = window.statusBar()->currentMessage().mid(where.size());
        const auto removeReport = qScopeGuard([&report] { QFileInfo(report).dir().removeRecursively(); });
        QFile page(report);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.contains("<svg"));
        QVERIFY(html.contains("LegalHold"));

        if (reason.isEmpty()) {
            QTRY_VERIFY(QFile::exists(program + ".opened"));
            QFile opened(program + ".opened");
            QVERIFY(opened.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLocal8Bit(opened.readAll().trimmed()), report);
            QTest::qWait(50);
            QVERIFY2(platform.boxes.isEmpty(), qPrintable(platform.boxTexts().join(u'|')));
            QVERIFY(!viewer());
            return;
        }
        QTRY_COMPARE(platform.boxes.size(), 1);
        const QString text = platform.boxes.takeFirst().text;
        QVERIFY2(text.startsWith(QStringLiteral("The browser did not show the survey's report.\n\n") + reason.arg(program)),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\n\nThe report is in %1; it is shown in the built-in viewer.").arg(report)),
                 qPrintable(text));
        QWidget *shown = viewer();
        QVERIFY(shown);
        QVERIFY(shown->windowTitle().endsWith(report));
        QVERIFY2(qobject_cast<QTextBrowser *>(shown)->toPlainText().contains(u"LegalHold"), "the viewer shows the report");
        delete shown;
    }

    // Tools > Import shows what the change does to staff (the automation
    // first, its page beside the question), then the dry run, and writes only
    // when the user agrees.
    void importShowsTheImpactFirst()
    {
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        qavhost::RuleTools &tools = window.ruleTools();
        tools.setProgram(QStringLiteral(QAV_RULES_PATH));
        // A browser that notes the page it was given.
        const QString launcher = dir.filePath(QStringLiteral("impact-launcher"));
        QFile script(launcher);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        tools.setLauncher(launcher);
        const QString file = dir.filePath(QStringLiteral("rules.json"));
        tools.exportRules(file);
        QTRY_VERIFY_WITH_TIMEOUT(!tools.busy(), 60000);
        QCOMPARE(platform.boxes.size(), 1);
        QVERIFY2(platform.boxes.takeFirst().text.contains(file), "the export names its file");
        // The change: "Bad address" pops up by itself.
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(exported.readAll()).object();
        exported.close();
        QJsonArray rules = document.value("rules").toArray();
        for (qsizetype i = 0; i < rules.size(); ++i) {
            QJsonObject rule = rules[i].toObject();
            if (rule.value("ALERT_ID").toString() != u"BadAddress")
                continue;
            const QString criteria = rule.value("CRITERIA").toString().trimmed();
            QVERIFY(criteria.startsWith(u"select ", Qt::CaseInsensitive));
            rule.insert("CRITERIA", "select 1 as AUTO_POPUP, " + criteria.mid(7));
            rules[i] = rule;
        }
        document.insert("rules", rules);
        QVERIFY(exported.open(QIODevice::WriteOnly | QIODevice::Truncate));
        exported.write(QJsonDocument(document).toJson());
        exported.close();

        platform.answers.enqueue(qav::MessageAnswer::No);
        tools.importRules(file);
        QTRY_VERIFY_WITH_TIMEOUT(!tools.busy(), 120000);
        QCOMPARE(platform.boxes.size(), 1);
        QCOMPARE(platform.boxes.first().buttons, qav::MessageButtons::YesNo);
        const QString question = platform.boxes.first().text;
        const qsizetype popups = question.indexOf(QRegularExpression("pop-ups: +3 alert\\(s\\) on 3 record\\(s\\)"));
        QVERIFY2(question.startsWith(u"Impact of rules.json") && popups > 0, qPrintable(question));
        QVERIFY2(popups < question.indexOf(u"Records whose alerts change: 3 record(s)"), qPrintable(question));
        QVERIFY2(question.indexOf(u"\n0 new, 1 changed, ") > popups && question.endsWith(u"Apply these changes to the database?"),
                 qPrintable(question));
        const auto noted = [&launcher] {
            QFile file(launcher + ".opened");
            return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
        };
        QTRY_VERIFY(!noted().isEmpty());
        const QString opened = noted();
        QVERIFY2(question.contains("The full report: " + opened), qPrintable(question));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("The impact report is in ") + opened);
        QFile page(opened);
        const auto removeReport = qScopeGuard([&page] { QFileInfo(page).dir().removeRecursively(); });
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(page.readAll().contains("Impact of a rule change"));
        platform.boxes.clear();

        platform.answers.enqueue(qav::MessageAnswer::Yes);
        tools.importRules(file);
        QTRY_VERIFY_WITH_TIMEOUT(platform.boxes.size() == 2 && !tools.busy(), 60000);
        QVERIFY2(platform.boxes.last().text.startsWith(u"The rules are imported"), qPrintable(platform.boxes.last().text));
        platform.boxes.clear();
    }

    // Every label's mnemonic reaches its field; a relative file becomes absolute.
    void connectionDialogLabels()
    {
        DesktopConnection values{demoValues()};
        values.target.server = QStringLiteral("sqlite:relative.db");
        qavhost::ConnectionDialog dialog(values);
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        int withMnemonic = 0;
        for (QLabel *label : labels) {
            if (!label->text().contains(u'&'))
                continue;
            ++withMnemonic;
            QVERIFY2(label->buddy(), qPrintable(label->text()));
        }
        // The loop skips labels without an ampersand, so a label that lost its mnemonic would go
        // unnoticed but for this count.
        QCOMPARE(withMnemonic, 5);
        // The path is resolved against the current folder of this process and keeps its prefix.
        // The file need not exist, since accept() is not called.
        QCOMPARE(dialog.values().target.server, QStringLiteral("sqlite:") + QDir::current().absoluteFilePath(QStringLiteral("relative.db")));
    }

    // Typing "gus" passes through Ruth Green, Evergreen and Granite State
    // ("g"): none of them becomes current, none of their rules runs, the
    // clipboard stays as it was. Only the arrow key in the list chooses.
    void searchingChoosesNoRecord()
    {
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        window.show();
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        // A record is chosen first, so that a change made by the typing would show as a value
        // other than 1002.
        QVERIFY(window.selectRecord(QStringLiteral("1002")));
        auto *count = window.findChild<QLabel *>(QStringLiteral("recordCount"));
        QCOMPARE(count->text(), QStringLiteral("29 records"));

        qavhost::traceStatements(traced.trace, true);
        // Declared after desktop, so statement tracing is switched off before the trace it writes
        // to is destroyed, even if a check fails.
        const auto stopStatements = qScopeGuard([&traced] { qavhost::traceStatements(traced.trace, false); });
        // Marks the end of the trace so far; connecting and choosing 1002 lie before it and are
        // left out of the checks.
        const qsizetype before = traced.text().size();
        // The platform's events are not cleared between tests, so the count is compared with
        // itself and not with zero.
        const qsizetype clipboardEvents = platform.events.filter(QStringLiteral("clipboard:")).size();
        auto *search = window.findChild<QLineEdit *>(QStringLiteral("search"));
        search->setFocus();
        // Sent key by key, so the list is filtered for "g", "gu" and "gus" in turn. Setting the
        // text at once would skip the steps in between.
        QTest::keyClicks(search, QStringLiteral("gus"));

        const QByteArray typing = traced.text().mid(before);
        QVERIFY2(!typing.contains("\"Statement\""), typing.constData());
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("1002"));
        QCOMPARE(platform.events.filter(QStringLiteral("clipboard:")).size(), clipboardEvents);
        QCOMPARE(window.recordCount(), 1);
        QCOMPARE(count->text(), QStringLiteral("1 of 29 records"));
        // A temporary message hides a status bar's ordinary widgets but not its permanent ones, so
        // the count has to be a permanent one to stay visible.
        window.statusBar()->showMessage(QStringLiteral("a menu's tip"));
        QVERIFY(count->isVisible());

        // The filter hides 1002 and leaves it current; the list marks nothing.
        QVERIFY(!window.recordView()->selectionModel()->hasSelection());
        // The focus is still in the search field: Return there chooses the only row left, 1010.
        QTest::keyClick(search, Qt::Key_Return); // chooses the one shown
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("1010"));
        QVERIFY(traced.text().mid(before).contains("1010"));

        // Clearing the filter marks the current record again, choosing nothing;
        // the arrow key in the list chooses the next.
        search->clear();
        QCOMPARE(count->text(), QStringLiteral("29 records"));
        const QModelIndex marked = window.recordView()->currentIndex();
        // The mark may stand in another column, so the number is read from the first column of the
        // same row.
        QCOMPARE(marked.siblingAtColumn(0).data().toString(), QStringLiteral("1010"));
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("1010"));
        // From the marked 1010 the key moves one row down and chooses it at once, without Return.
        // Had clearing the filter marked another row, the next number would not be 1011.
        QTest::keyClick(window.recordView(), Qt::Key_Down);
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("1011"));
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
