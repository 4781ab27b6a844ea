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
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using qavhost::DesktopConnection;

namespace {

// The host's trace written to a temporary file, read back as text.
class TraceFile
{
public:
    TraceFile() : m_file(std::tmpfile()), trace(m_file) {}
    ~TraceFile() { std::fclose(m_file); }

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
    qav::ControlFactory *factory = nullptr;
    qav::test::RecordingPlatform platform;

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
        TraceFile traced;
        qavhost::Host host;
        qavhost::MainWindow window;

        Desktop(qav::ControlFactory &factory, qav::Platform &platform)
            : host(factory, traced.trace), window(started(host), factory, platform)
        {
        }

        static qavhost::Host &started(qavhost::Host &host)
        {
            startValues(host);
            return host;
        }
    };

private slots:
    void initTestCase()
    {
        demo = dir.filePath(QStringLiteral("demo.db"));
        qav::embedded::createDatabase(demo);
        qavhost::loadDemoData(demo);
        static QPluginLoader loader(QStringLiteral(QAV_PLUGIN_PATH));
        factory = qobject_cast<qav::ControlFactory *>(loader.instance());
        QVERIFY2(factory, qPrintable(loader.errorString()));
        factory->setPlatform(&platform);
    }

    void init()
    {
        platform.boxes.clear();
        platform.answers.clear();
    }

    void connectionProblems_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("imisUser");
        QTest::addColumn<QString>("problem"); // empty: the values can work
        QTest::newRow("empty server") << "  " << "MANAGER" << "The server value is empty";
        QTest::newRow("no file after the prefix") << "sqlite:" << "MANAGER" << "names no database file";
        QTest::newRow("missing file") << "sqlite:/no/such/file.db" << "MANAGER" << "does not exist";
        QTest::newRow("no iMIS user") << "IMIS-DSN" << "" << "The iMIS user is empty";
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
        auto &[traced, host, window] = desktop;
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        QVERIFY(window.recordCount() >= 3);

        // Find Jane Doe and choose her with Enter.
        auto *search = window.findChild<QLineEdit *>(QStringLiteral("search"));
        search->setText(QStringLiteral("jane"));
        QCOMPARE(window.recordCount(), 1);
        QTableView *records = window.recordView();
        records->setCurrentIndex(records->model()->index(0, 0));
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QString());
        QTest::keyClick(records, Qt::Key_Return);

        QWidget *panel = host.site(QLatin1String(qavhost::MainWindow::PanelName))->control();
        QWidget *first = panel->findChild<QWidget *>(QStringLiteral("detDetail(0)"));
        QVERIFY(first);
        QCOMPARE(first->property("Keyword").toString(), QStringLiteral("Balance due"));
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
        qavhost::DemoTaskCentre taskCentre([&window](const QString &text) { window.statusBar()->showMessage(text); });
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        window.showRecord(QStringLiteral("1001"));

        QWidget *panel = host.site(QLatin1String(qavhost::MainWindow::PanelName))->control();
        QWidget *item = nullptr;
        for (QWidget *candidate : panel->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^detDetail")))) {
            if (candidate->property("Keyword").toString() == QStringLiteral("Do not call"))
                item = candidate;
        }
        QVERIFY(item);
        auto *action = item->findChild<QPushButton *>(QStringLiteral("cmdAction"));
        QVERIFY(action && action->isEnabled());
        QTest::mouseClick(action, Qt::LeftButton);

        const QString message = window.statusBar()->currentMessage();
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
        QPointer<QWidget> oldPanel = host.site(QLatin1String(qavhost::MainWindow::PanelName))->control();
        platform.boxes.clear();

        qav::ConnectionTarget clerk = demoValues();
        clerk.imisUser = QStringLiteral("CLERK");
        QVERIFY2(window.connectTo(clerk, &error), qPrintable(error));
        QVERIFY(!host.site(QStringLiteral("editor")));
        QCOMPARE(platform.boxes.size(), 1);
        QCOMPARE(platform.boxes.first().title, QStringLiteral("Access Denied"));
        QVERIFY(oldPanel.isNull());
        QVERIFY(host.site(QLatin1String(qavhost::MainWindow::PanelName)));
        platform.boxes.clear();
    }

    // The values are remembered only once a connection with them worked.
    void valuesRememberedAfterTheyWorked()
    {
        const QString settings = dir.filePath(QStringLiteral("remembered.ini"));
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        QString error;
        QVERIFY2(window.connectAndRemember({demoValues()}, &error, settings), qPrintable(error));
        QCOMPARE(qavhost::rememberedConnection(settings).target.server, demoValues().server);

        DesktopConnection missing{demoValues()};
        missing.target.server = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("none.db"));
        QVERIFY(!window.connectAndRemember(missing, &error, settings));
        QVERIFY2(error.contains(u"database file"), qPrintable(error));
        DesktopConnection broken{demoValues()};
        broken.target.server = QStringLiteral("sqlite:") + dir.path(); // a folder, not a database
        QVERIFY(!window.connectAndRemember(broken, &error, settings));
        QVERIFY2(error.contains(u"server") && error.contains(dir.path()), qPrintable(error));
        QCOMPARE(qavhost::rememberedConnection(settings).target.server, demoValues().server);
        platform.boxes.clear();
    }

    // Tools > Survey runs the rule runner on the host's connection and opens
    // the page it writes.
    void surveyOpensItsReport()
    {
        Desktop desktop(*factory, platform);
        auto &[traced, host, window] = desktop;
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        QUrl opened;
        window.ruleTools().setProgram(QStringLiteral(QAV_RULES_PATH));
        window.ruleTools().setUrlOpener([&opened](const QUrl &url) {
            opened = url;
            return true;
        });
        window.findChild<QAction *>(QStringLiteral("surveyRules"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(opened.isValid() || !platform.boxes.isEmpty(), 120000);
        QVERIFY2(platform.boxes.isEmpty(), qPrintable(platform.boxTexts().join(u'|')));
        QFile page(opened.toLocalFile());
        const auto removeReport = qScopeGuard([&page] { QFileInfo(page).dir().removeRecursively(); });
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.contains("<svg"));
        QVERIFY(html.contains("LegalHold"));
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
        QUrl opened;
        tools.setUrlOpener([&opened](const QUrl &url) {
            opened = url;
            return true;
        });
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
        QVERIFY2(opened.isLocalFile() && question.contains("The full report: " + opened.toLocalFile()), qPrintable(question));
        QFile page(opened.toLocalFile());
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
        QCOMPARE(withMnemonic, 5);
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
        QVERIFY(window.selectRecord(QStringLiteral("1002")));
        auto *count = window.findChild<QLabel *>(QStringLiteral("recordCount"));
        QCOMPARE(count->text(), QStringLiteral("29 records"));

        qavhost::traceStatements(traced.trace, true);
        const auto stopStatements = qScopeGuard([&traced] { qavhost::traceStatements(traced.trace, false); });
        const qsizetype before = traced.text().size();
        const qsizetype clipboardEvents = platform.events.filter(QStringLiteral("clipboard:")).size();
        auto *search = window.findChild<QLineEdit *>(QStringLiteral("search"));
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("gus"));

        const QByteArray typing = traced.text().mid(before);
        QVERIFY2(!typing.contains("\"Statement\""), typing.constData());
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("1002"));
        QCOMPARE(platform.events.filter(QStringLiteral("clipboard:")).size(), clipboardEvents);
        QCOMPARE(window.recordCount(), 1);
        QCOMPARE(count->text(), QStringLiteral("1 of 29 records"));
        window.statusBar()->showMessage(QStringLiteral("a menu's tip"));
        QVERIFY(count->isVisible());

        // The filter hides 1002 and leaves it current; the list marks nothing.
        QVERIFY(!window.recordView()->selectionModel()->hasSelection());
        QTest::keyClick(search, Qt::Key_Return); // chooses the one shown
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("1010"));
        QVERIFY(traced.text().mid(before).contains("1010"));

        // Clearing the filter marks the current record again, choosing nothing;
        // the arrow key in the list chooses the next.
        search->clear();
        QCOMPARE(count->text(), QStringLiteral("29 records"));
        const QModelIndex marked = window.recordView()->currentIndex();
        QCOMPARE(marked.siblingAtColumn(0).data().toString(), QStringLiteral("1010"));
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("1010"));
        QTest::keyClick(window.recordView(), Qt::Key_Down);
        QCOMPARE(host.sessionValue(QStringLiteral("lvSession.CurrentId")), QStringLiteral("1011"));
    }
};

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
