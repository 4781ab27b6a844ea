/*
 * Guards the link between an icon's number and its picture. The manifest is pinned by checksum and
 * count, then read a second time here without the catalogue, so that the catalogue's answers can
 * be held against the manifest's own lines and the PNG files in the resources. Numbers start at 1,
 * while the list of files starts at index 0, so picture n belongs to entry n - 1.
 */
#include "icons/IconCatalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTest>

#include <climits>

using qav::IconCatalogue;

namespace {

const QString resourceDir = QStringLiteral(":/qav/icons/");

// The numbering that stored alert rules rely on. Change these two only when
// pictures are deliberately appended at the end of the manifest.
constexpr int pictureCount = 679;
constexpr QLatin1StringView manifestSha256(
    "8bed2e34bf2adb0c8837287382cc59e70ae98b525af028a4ff6f6ee0fd0d35c1");

// An unreadable manifest gives an empty array, which numberingIsPinned() reports as missing before
// it compares any checksum.
QByteArray manifestBytes()
{
    QFile file(resourceDir + QStringLiteral("manifest.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A checkout with Windows line endings holds the same manifest.
    return file.readAll().replace("\r\n", "\n");
}

// The picture files in number order, read independently of the catalogue.
QStringList manifestFiles()
{
    QStringList files;
    const QList<QByteArray> lines = manifestBytes().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The file name is the second tab-separated field. A line without a tab adds an empty name
        // instead of being dropped, so the numbers of later lines do not shift.
        files.append(QString::fromUtf8(line.split('\t').value(1)));
    }
    return files;
}

// Brings both sides of a comparison to one format, since images of different formats do not
// compare equal. Premultiplying also clears the colour hidden under fully transparent pixels, so
// it cannot make two pictures differ.
QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class tst_Icons : public QObject
{
    Q_OBJECT

private slots:
    void numberingIsPinned();
    void keys_data();
    void keys();
    void outsideTheCatalogue_data();
    void outsideTheCatalogue();
    void numberedPicture_data();
    void numberedPicture();
    void everyPictureLoads();
};

void tst_Icons::numberingIsPinned()
{
    const QByteArray manifest = manifestBytes();
    QVERIFY2(!manifest.isEmpty(), "the icon manifest is missing from the QAV resources");
    const QByteArray sha256 =
        QCryptographicHash::hash(manifest, QCryptographicHash::Sha256).toHex();
    QVERIFY2(sha256 == manifestSha256,
             qPrintable(QStringLiteral(
                            "The icon manifest changed (SHA-256 %1). Stored alert rules refer to "
                            "pictures by number only, so this change may renumber their icons. "
                            "Never renumber, reorder, replace or remove pictures; append new ones "
                            "at the end and only then update the checksum in this test.")
                            .arg(QString::fromLatin1(sha256))));
    // The checksum covers the file, this covers its reading: a catalogue that skipped a line of an
    // unchanged manifest would pass the first check and fail here.
    QVERIFY2(IconCatalogue::instance().count() == pictureCount,
             qPrintable(QStringLiteral("The icon catalogue holds %1 pictures instead of %2; "
                                       "stored alert rules would show the wrong icons.")
                            .arg(IconCatalogue::instance().count())
                            .arg(pictureCount)));
}

void tst_Icons::keys_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("key");
    const char *const keys[] = {"StopSign",  "Question",  "Exclamation",  "Information",
                                "StopSign2", "Question2", "Exclamation2", "Information2"};
    // Index 0 gives number 1 with StopSign, index 7 gives number 8 with Information2. Numbers from
    // 9 on are sampled below and have an empty key.
    for (int i = 0; i < 8; ++i)
        QTest::addRow("%d", i + 1) << i + 1 << QString::fromLatin1(keys[i]);
    QTest::newRow("9 has none") << 9 << QString();
    QTest::newRow("49 has none") << 49 << QString();
    QTest::newRow("last has none") << pictureCount << QString();
}

void tst_Icons::keys()
{
    QFETCH(int, number);
    QFETCH(QString, key);
    QCOMPARE(IconCatalogue::instance().key(number), key);
}

// Zero and the negatives lie below the first number, 680 is the first above the last. The integer
// limits would expose an index calculation that overflows or narrows the number.
void tst_Icons::outsideTheCatalogue_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("one past the last") << pictureCount + 1;
    QTest::newRow("16-bit maximum") << 32767;
    QTest::newRow("16-bit minimum") << -32768;
    QTest::newRow("int maximum") << INT_MAX;
    QTest::newRow("int minimum") << INT_MIN;
}

void tst_Icons::outsideTheCatalogue()
{
    QFETCH(int, number);
    QVERIFY(IconCatalogue::instance().picture(number).isNull());
    QVERIFY(IconCatalogue::instance().key(number).isEmpty());
}

void tst_Icons::numberedPicture_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("first") << 1;
    QTest::newRow("no current record") << 49;
    QTest::newRow("last") << pictureCount;
}

// A number gives the picture of its own manifest line, not a neighbour's.
void tst_Icons::numberedPicture()
{
    QFETCH(int, number);
    const QPixmap picture = IconCatalogue::instance().picture(number);
    QCOMPARE(picture.size(), QSize(32, 32));

    const QString file = manifestFiles().value(number - 1);
    // File names begin with their number in three digits, such as 001- or 049-. This proves that
    // the expected file is the right one before its pixels are compared.
    QVERIFY2(file.startsWith(QStringLiteral("%1-").arg(number, 3, 10, QLatin1Char('0'))),
             qPrintable(file));
    QCOMPARE(premultiplied(picture.toImage()), premultiplied(QImage(resourceDir + file)));
}

// Every picture compiled into the library is listed in the manifest, loads at
// 32x32 and differs from every other picture.
void tst_Icons::everyPictureLoads()
{
    const QStringList files = manifestFiles();
    const QStringList resources =
        QDir(resourceDir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    // Sets are compared because the folder's name order need not be the manifest's order. A file
    // listed twice would vanish in a set, so the sizes are compared as well.
    QCOMPARE(QSet<QString>(resources.cbegin(), resources.cend()),
             QSet<QString>(files.cbegin(), files.cend()));
    QCOMPARE(resources.size(), files.size());

    const IconCatalogue &catalogue = IconCatalogue::instance();
    QCOMPARE(catalogue.count(), int(files.size()));
    QHash<QByteArray, int> seen;
    for (int number = 1; number <= catalogue.count(); ++number) {
        const QImage image = premultiplied(catalogue.picture(number).toImage());
        QVERIFY2(image.size() == QSize(32, 32),
                 qPrintable(QStringLiteral("picture %1 (%2) is %3x%4")
                                .arg(number)
                                .arg(files.value(number - 1))
                                .arg(image.width())
                                .arg(image.height())));
        // The size and format are settled by now, so equal pixels give equal bytes and the hash
        // can stand for the whole picture.
        const QByteArray pixels = QCryptographicHash::hash(
            QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha256);
        // A hash not seen before gives 0, which is free to mean "none" because the pictures count
        // from 1.
        const int earlier = seen.value(pixels);
        QVERIFY2(earlier == 0,
                 qPrintable(QStringLiteral("pictures %1 and %2 are the same").arg(earlier).arg(number)));
        seen.insert(pixels, number);
    }
}

QTEST_MAIN(tst_Icons)
#include "tst_icons.moc"
