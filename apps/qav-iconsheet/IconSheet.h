#pragma once

#include <QImage>
#include <QRect>

namespace qav {
class IconCatalogue;
}

// The icon catalogue as one picture for rule authors: every picture in number
// order, its number under it, in rows of a fixed width. The sheet carries the
// SHA-256 of the catalogue's manifest and the picture count as PNG text, so
// that a test can tell a sheet made from another catalogue.
namespace iconsheet {

constexpr int Columns = 20;
constexpr int CellWidth = 48;
constexpr int CellHeight = 52;
constexpr int PictureSize = 32;

// Where the picture of a number (from 1) sits on the sheet.
QRect pictureRect(int number);

// The manifest's SHA-256, as the catalogue's resources hold it.
QByteArray manifestSha256();

QImage render(const qav::IconCatalogue &catalogue);

// A picture as the sheet shows it: over the sheet's white background.
QImage onSheetBackground(const QImage &picture);

} // namespace iconsheet
