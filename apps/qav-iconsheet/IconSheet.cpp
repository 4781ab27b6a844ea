/*
 * Draws the numbered pictures of the catalogue on a white grid and stores the manifest's hash and
 * the picture count in the image. pictureRect fixes the place of each picture, and render derives
 * the label from it.
 */
#include "qav-iconsheet/IconSheet.h"

#include "icons/IconCatalogue.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QPainter>

namespace iconsheet {

QRect pictureRect(int number)
{
    // Numbers start at 1, the grid at 0. Number 21 has index 20, so column 0 of row 1, with its
    // corner at x 8 and y 56.
    const int index = number - 1;
    const int x = (index % Columns) * CellWidth + (CellWidth - PictureSize) / 2;
    const int y = (index / Columns) * CellHeight + 4;
    return QRect(x, y, PictureSize, PictureSize);
}

QByteArray manifestSha256()
{
    QFile file(QStringLiteral(":/qav/icons/manifest.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Line ends are made uniform first, so a checkout with CRLF gives the same hash.
    return QCryptographicHash::hash(file.readAll().replace("\r\n", "\n"), QCryptographicHash::Sha256).toHex();
}

QImage onSheetBackground(const QImage &picture)
{
    QImage cell(PictureSize, PictureSize, QImage::Format_RGB32);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    painter.drawImage(0, 0, picture);
    return cell;
}

QImage render(const qav::IconCatalogue &catalogue)
{
    const int count = catalogue.count();
    // Rounds up, so 41 pictures take 3 rows.
    const int rows = (count + Columns - 1) / Columns;
    QImage sheet(Columns * CellWidth, rows * CellHeight, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int number = 1; number <= count; ++number) {
        const QRect picture = pictureRect(number);
        painter.drawImage(picture.topLeft(), onSheetBackground(catalogue.picture(number).toImage()));
        // In the first row the picture ends at y 35 and the label covers 37 to 50, inside the
        // cell's 52.
        const QRect label(picture.center().x() - CellWidth / 2, picture.bottom() + 2, CellWidth, 14);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::number(number));
    }
    painter.end();
    sheet.setText(QStringLiteral("manifest-sha256"), QString::fromLatin1(manifestSha256()));
    sheet.setText(QStringLiteral("pictures"), QString::number(count));
    return sheet;
}

} // namespace iconsheet
