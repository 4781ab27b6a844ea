#include "icons/IconCatalogue.h"

#include <QColorSpace>
#include <QHash>
#include <QImage>
#include <QtDebug>
#include <QtEndian>

#include <cstddef>
#include <cstring>
#include <iterator>

// The table that numbers the pictures is made from the manifest at build time
// (IconTable.cmake), and so are their pixels (qav-iconpixels): a picture is
// copied from the library, never decoded. The PNG files stay in the library's
// resources (icons.qrc) for whoever reads them as files.

namespace qav {

// The pictures' pixels, as qav-iconpixels describes them.
extern const unsigned char IconPixels[];
extern const std::size_t IconPixelsSize;

namespace {

struct IconTableEntry
{
    const char *file; // resource path
    const char *key;
};

// IconTable: one entry per line of the manifest, in number order.
#include "icons/IconTable.inc"

constexpr int PictureCount = int(std::size(IconTable));

template <typename T>
T littleEndianAt(std::size_t offset)
{
    T value;
    std::memcpy(&value, IconPixels + offset, sizeof value);
    return qFromLittleEndian(value);
}

// The colour space of the ICC profile at `offset`, read once per profile: a
// few profiles serve all pictures.
QColorSpace colourSpaceAt(std::size_t offset, std::size_t length)
{
    static thread_local QHash<std::size_t, QColorSpace> read;
    const auto found = read.constFind(offset);
    if (found != read.constEnd())
        return *found;
    const QColorSpace space = QColorSpace::fromIccProfile(
        QByteArray::fromRawData(reinterpret_cast<const char *>(IconPixels + offset), qsizetype(length)));
    read.insert(offset, space);
    return space;
}

// The picture at `index` of the table of pixels; a null image where the table
// does not hold it whole.
QImage pixelsOf(qsizetype index)
{
    constexpr std::size_t EntryBytes = 16;
    const std::size_t entry = 4 + EntryBytes * std::size_t(index);
    if (qsizetype(littleEndianAt<quint32>(0)) <= index || entry + EntryBytes > IconPixelsSize)
        return QImage();
    const std::size_t offset = littleEndianAt<quint32>(entry);
    const int width = littleEndianAt<quint16>(entry + 4);
    const int height = littleEndianAt<quint16>(entry + 6);
    const int colours = littleEndianAt<quint16>(entry + 8);
    const std::size_t profileLength = littleEndianAt<quint16>(entry + 10);
    const std::size_t profileOffset = littleEndianAt<quint32>(entry + 12);
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (offset + (colours > 0 ? 4 * std::size_t(colours) + pixels : 4 * pixels) > IconPixelsSize
        || profileOffset + profileLength > IconPixelsSize)
        return QImage();

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (profileLength > 0)
        image.setColorSpace(colourSpaceAt(profileOffset, profileLength));
    if (colours == 0) {
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = littleEndianAt<quint32>(offset + 4 * (std::size_t(y) * width + x));
        }
        return image;
    }
    QRgb palette[256];
    for (int i = 0; i < colours; ++i)
        palette[i] = littleEndianAt<quint32>(offset + 4 * std::size_t(i));
    const unsigned char *indices = IconPixels + offset + 4 * std::size_t(colours);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = palette[indices[std::size_t(y) * width + x] % colours];
    }
    return image;
}

} // namespace

IconCatalogue &IconCatalogue::instance()
{
    // Module state of one user-interface thread.
    static thread_local IconCatalogue catalogue;
    return catalogue;
}

IconCatalogue::IconCatalogue() : m_pictures(PictureCount), m_loaded(PictureCount, false)
{
}

int IconCatalogue::count() const
{
    return PictureCount;
}

QPixmap IconCatalogue::picture(int number) const
{
    if (number < 1 || number > count())
        return QPixmap();
    const qsizetype index = number - 1;
    if (!m_loaded[index]) {
        m_loaded[index] = true;
        QImage image = pixelsOf(index);
        if (image.isNull())
            qWarning() << "IconCatalogue: cannot load picture" << number << IconTable[index].file;
        else
            m_pictures[index] = QPixmap::fromImage(std::move(image));
    }
    return m_pictures[index];
}

QString IconCatalogue::key(int number) const
{
    if (number < 1 || number > count())
        return QString();
    return QString::fromLatin1(IconTable[number - 1].key);
}

} // namespace qav
