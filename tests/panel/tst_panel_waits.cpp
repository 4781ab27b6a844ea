// A host may destroy the alert panel while the panel waits: inside a message
// box that an automated alert pops up, or inside the pause between the items
// of a display. The panel must end quietly when the wait returns.

#include "hosting/LibraryState.h"
#include "support/AcknowledgedHost.h"
#include "support/RecordingPlatform.h"
#include "support/SessionPanel.h"
#include "support/TestDatabase.h"

#include <QPointer>
#include <QTest>

using qav::test::acknowledgedHostChange;
using qav::test::RecordingPlatform;
using qav::test::SessionPanel;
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
        SessionPanel host{database.server()};

        Fixture()
        {
            database.run(acknowledgedHostChange());
            database.run(QStringLiteral(
                "insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) values ("
                "'select ''first'' as KEYWORD, ''d1'' as DESCRIPTION, 1 as RANK, 1 as AUTO_POPUP "
                "union all select ''second'', ''d2'', 2, 1 union all select ''third'', ''d3'', 3, 1', 1, 'SQL', '')"));
        }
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
        platform.duringMessageBox = [&] { delete fixture.host.panel; };
        fixture.host.panel->XtenderInit();
        QVERIFY(fixture.host.panel.isNull());
        // The first pop-up was the last thing the panel did.
        QCOMPARE(platform.boxTexts(), QStringList{"d1\r\n\r\nRank=1"});
    }

    void destroyedInsideAPauseOfTheDisplay()
    {
        Fixture fixture;
        fixture.host.panel->XtenderInit();
        QCOMPARE(platform.boxes.size(), 3); // the three pop-ups of the first run
        platform.boxes.clear();
        platform.duringMessageBox = nullptr;
        int pauses = 0;
        platform.duringPause = [&] {
            if (++pauses == 1)
                delete fixture.host.panel;
        };
        fixture.host.forcedRefresh();
        QVERIFY(fixture.host.panel.isNull());
        QCOMPARE(pauses, 1);
    }
};

QTEST_MAIN(tst_panel_waits)
#include "tst_panel_waits.moc"
