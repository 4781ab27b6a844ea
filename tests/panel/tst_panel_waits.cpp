// A host may destroy the alert panel while the panel waits: inside a message
// box that an automated alert pops up, or inside the pause between the items
// of a display. The panel must end quietly when the wait returns.

#include "HostedControl.h"
#include "LibraryState.h"
#include "RecordingPlatform.h"
#include "TestDatabase.h"
#include "ctlQAV.h"

#include <QPointer>
#include <QTest>

using qav::test::RecordingPlatform;
using qav::test::TestDatabase;

class tst_panel_waits : public QObject
{
    Q_OBJECT

    RecordingPlatform platform;

    // A panel on a fresh database whose rules give three alerts, each popping
    // up its details by itself.
    struct Fixture
    {
        TestDatabase database;
        QMap<QString, QString> session;
        QPointer<qav::ctlQAV> panel;

        Fixture()
        {
            database.run(QStringLiteral(
                "insert into System_Params values ('System_Control.Version', '20.2.66'), "
                "('System_Control.Checksum', 'C-1'), ('ZOLT.QAV.Imis_Version', '20.2.66'), "
                "('ZOLT.QAV.Imis_Checksum', 'C-1'), ('ZOLT.QAV.Version', '2.01.020')"));
            database.run(QStringLiteral(
                "insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) values ("
                "'select ''first'' as KEYWORD, ''d1'' as DESCRIPTION, 1 as RANK, 1 as AUTO_POPUP "
                "union all select ''second'', ''d2'', 2, 1 union all select ''third'', ''d3'', 3, 1', 1, 'SQL', '')"));
            session = {{"lvSession.SQLHostName", database.server()}, {"lvSession.SQLDatabase", "IMIS"},
                       {"lvSession.SQLUserId", "qav"},          {"lvSession.LevelSystem", "5"},
                       {"lvSession.UserId", "CLERK"},           {"lvSession.MasterVersion", "20.2.66"},
                       {"lvSession.CurrentId", "1001"}};
            panel = new qav::ctlQAV;
            QObject::connect(panel, &qav::HostedControl::GetValue,
                             [this](const QString &field, QString &value) { value = session.value(field); });
        }
        ~Fixture() { delete panel; }
    };

private slots:
    void init()
    {
        platform = RecordingPlatform();
        qav::LibraryState::current().setPlatform(&platform);
    }
    void cleanup() { qav::LibraryState::current().setPlatform(nullptr); }

    void destroyedInsideAnAutomatedPopUp()
    {
        Fixture fixture;
        platform.duringMessageBox = [&] { delete fixture.panel; };
        fixture.panel->XtenderInit();
        QVERIFY(fixture.panel.isNull());
        // The first pop-up was the last thing the panel did.
        QCOMPARE(platform.boxTexts(), QStringList{"d1\r\n\r\nRank=1"});
    }

    void destroyedInsideAPauseOfTheDisplay()
    {
        Fixture fixture;
        fixture.panel->XtenderInit();
        QCOMPARE(platform.boxes.size(), 3); // the three pop-ups of the first run
        platform.boxes.clear();
        platform.duringMessageBox = nullptr;
        int pauses = 0;
        platform.duringPause = [&] {
            if (++pauses == 1)
                delete fixture.panel;
        };
        QMetaObject::invokeMethod(fixture.panel, "NotifyListener", Qt::DirectConnection, Q_ARG(QString, "nNewId"),
                                  Q_ARG(QString, "1"), Q_ARG(QString, ""), Q_ARG(QString, ""), Q_ARG(QString, ""));
        QVERIFY(fixture.panel.isNull());
        QCOMPARE(pauses, 1);
    }
};

QTEST_MAIN(tst_panel_waits)
#include "tst_panel_waits.moc"
