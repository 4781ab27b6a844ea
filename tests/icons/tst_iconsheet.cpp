// The contact sheet in docs/ is the catalogue as it is: made from the same
// manifest, every picture in its numbered place. Remake it with
// build/bin/qav-iconsheet docs/icon-catalogue.png when pictures are appended.

#include "icons/IconCatalogue.h"
#include "qav-iconsheet/IconSheet.h"

#include <QTest>

class tst_IconSheet : public QObject
{
    Q_OBJECT

    QImage sheet;

private slots:
    void initTestCase()
    {
        QVERIFY2(sheet.load(QStringLiteral(QAV_ICON_SHEET)), "docs/icon-catalogue.png is missing");
    }

    void madeFromThisManifest()
    {
        QCOMPARE(sheet.text(QStringLiteral("manifest-sha256")).toLatin1(), iconsheet::manifestSha256());
        QCOMPARE(sheet.text(QStringLiteral("pictures")).toInt(), qav::IconCatalogue::instance().count());
    }

    void everyPictureInItsPlace()
    {
        const qav::IconCatalogue &catalogue = qav::IconCatalogue::instance();
        const QImage rgb = sheet.convertToFormat(QImage::Format_RGB32);
        for (int number = 1; number <= catalogue.count(); ++number) {
            const QImage expected = iconsheet::onSheetBackground(catalogue.picture(number).toImage());
            const QImage shown = rgb.copy(iconsheet::pictureRect(number));
            QVERIFY2(shown == expected, qPrintable(QStringLiteral("picture %1 is not in its place").arg(number)));
        }
    }
};

QTEST_MAIN(tst_IconSheet)
#include "tst_iconsheet.moc"
