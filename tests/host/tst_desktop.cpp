// The desktop host as staff use it: the connection dialog refuses values that
// cannot work, and choosing a record in the list brings its alerts into the
// docked panel.

#include "ConnectionDialog.h"
#include "ControlFactory.h"
#include "DemoData.h"
#include "EmbeddedDatabase.h"
#include "Host.h"
#include "MainWindow.h"
#include "RecordingPlatform.h"
#include "Trace.h"

#include <QLineEdit>
#include <QPluginLoader>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using qavhost::ConnectionValues;

class tst_Desktop : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString demo;
    qav::ControlFactory *factory = nullptr;
    qav::test::RecordingPlatform platform;

    ConnectionValues demoValues() const
    {
        ConnectionValues values;
        values.server = QStringLiteral("sqlite:") + demo;
        values.database = QStringLiteral("IMIS");
        values.sqlUser = QStringLiteral("qav");
        values.imisUser = QStringLiteral("MANAGER");
        return values;
    }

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
        ConnectionValues values;
        values.server = server;
        values.imisUser = imisUser;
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
        qavhost::ConnectionDialog dialog(demoValues());
        auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("password"));
        QVERIFY(password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    void choosingARecordShowsItsAlerts()
    {
        FILE *traceFile = std::tmpfile();
        const auto closeTrace = qScopeGuard([traceFile] { std::fclose(traceFile); });
        qavhost::Trace trace(traceFile);
        qavhost::Host host(*factory, trace);
        host.setSessionValue(QStringLiteral("lvSession.MasterVersion"), QStringLiteral("20.2.66"));
        host.setSessionValue(QStringLiteral("lvSession.LevelSystem"), QStringLiteral("5"));
        qavhost::MainWindow window(host, *factory, platform);
        QString error;
        QVERIFY2(window.connectTo(demoValues(), &error), qPrintable(error));
        QVERIFY(window.recordCount() >= 3);

        // Find Jane Doe and choose her.
        auto *search = window.findChild<QLineEdit *>(QStringLiteral("search"));
        search->setText(QStringLiteral("jane"));
        QCOMPARE(window.recordCount(), 1);
        QTableView *records = window.recordView();
        records->setCurrentIndex(records->model()->index(0, 0));

        QWidget *panel = host.site(QLatin1String(qavhost::MainWindow::PanelName))->control();
        QWidget *first = panel->findChild<QWidget *>(QStringLiteral("detDetail(0)"));
        QVERIFY(first);
        QCOMPARE(first->property("Keyword").toString(), QStringLiteral("Balance due"));

        std::fflush(traceFile);
        std::rewind(traceFile);
        QByteArray traced;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, traceFile))
            traced.append(buffer, qsizetype(n));
        QVERIFY(traced.contains(R"({"event":"SetWindowTitle","control":"panel","title":"ID 1001"})"));
        QVERIFY(platform.boxes.isEmpty());
    }
};

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
