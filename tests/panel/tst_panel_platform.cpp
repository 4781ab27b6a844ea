// A host may set another platform while a panel runs and destroy the one it
// had. From then on every box of the panel and of its alert items, the hidden
// one that acts for automated alerts included, goes to the new platform, and
// nothing reaches for the old one.

#include "hosting/LibraryState.h"
#include "item/ctlAlertDetail.h"
#include "support/AcknowledgedHost.h"
#include "support/RecordingPlatform.h"
#include "support/SessionPanel.h"
#include "support/TestDatabase.h"

#include <QLabel>
#include <QTest>

#include <memory>

using qav::test::acknowledgedHostChange;
using qav::test::RecordingPlatform;
using qav::test::SessionPanel;
using qav::test::TestDatabase;

class tst_panel_platform : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qav::LibraryState::current().setPlatform(nullptr); }

    void itemsFollowAChangeOfPlatform()
    {
        TestDatabase database;
        database.run(acknowledgedHostChange());
        // Two alerts: the first is only shown, the second pops up by itself.
        database.run(QStringLiteral(
            "insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) values ("
            "'select ''first'' as KEYWORD, ''d1'' as DESCRIPTION, 1 as RANK, 0 as AUTO_POPUP "
            "union all select ''second'', ''d2'', 2, 1', 1, 'SQL', '')"));

        auto old = std::make_unique<RecordingPlatform>();
        qav::LibraryState::current().setPlatform(old.get());
        SessionPanel host(database.server());
        host.panel->XtenderInit();
        QCOMPARE(old->boxTexts(), QStringList{"d2\r\n\r\nRank=2"});

        RecordingPlatform current;
        qav::LibraryState::current().setPlatform(&current);
        old.reset(); // a sanitized build catches any use of it from here on

        // A click on the first item's keyword zooms into its details.
        auto *item = host.panel->findChild<ctlAlertDetail *>(QStringLiteral("detDetail(0)"));
        QVERIFY(item);
        QCOMPARE(item->Keyword(), QStringLiteral("first"));
        QTest::mouseClick(item->findChild<QLabel *>(QStringLiteral("lblKeyword")), Qt::LeftButton);
        QCOMPARE(current.boxes.size(), 1);
        QCOMPARE(current.boxes[0].text, QStringLiteral("d1\r\n\r\nRank=1"));
        QCOMPARE(current.boxes[0].title, QStringLiteral("first"));

        // The hidden item's automated pop-up of the next run lands there too.
        host.forcedRefresh();
        QCOMPARE(current.boxTexts(), (QStringList{"d1\r\n\r\nRank=1", "d2\r\n\r\nRank=2"}));
    }
};

QTEST_MAIN(tst_panel_platform)
#include "tst_panel_platform.moc"
