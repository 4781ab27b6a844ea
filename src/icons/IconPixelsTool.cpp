// Decodes the catalogue's pictures once, at build time, into a table of pixels
// that the library compiles in, so that the catalogue copies a picture instead
// of decoding it (Qt's first decoding of a picture also loads the image-format
// plug-ins, several times the cost of the picture itself):
//
//   qav-iconpixels <manifest.tsv> <pictures folder> <IconPixels.cpp>
//
// The table (all numbers little-endian): the count of pictures, then for each
// its entry (offset of its pixels, width, height, colours, length and offset
// of its colour space's ICC profile), then the profiles, each once, and the
// pixels. A picture of at most 256 colours keeps a palette of premultiplied
// ARGB values and one byte per pixel; any other keeps four bytes per pixel. A
// picture without a colour space has a profile of length 0.

#include <QColorSpace>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTextStream>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int MaxPaletteColours = 256;

// The picture files in number order: the second field of each manifest line.
QStringList pictureFiles(const QString &manifestPath)
{
    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray &line : manifest.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        files.append(QString::fromUtf8(line.split('\t').value(1)));
    }
    return files;
}

QByteArray iccProfileOf(const QImage &image)
{
    return image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
}

template <typename T>
void appendLittleEndian(QByteArray &out, T value)
{
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

// The pixels of one picture; `colours` becomes the palette's size, 0 for none.
QByteArray encode(const QImage &image, quint16 &colours)
{
    QHash<QRgb, int> palette;
    QByteArray indices;
    for (int y = 0; y < image.height() && palette.size() <= MaxPaletteColours; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto found = palette.constFind(line[x]);
            const int index = found != palette.constEnd() ? *found : int(palette.size());
            if (found == palette.constEnd())
                palette.insert(line[x], index);
            indices.append(char(index));
        }
    }
    QByteArray out;
    if (palette.size() <= MaxPaletteColours) {
        QList<QRgb> byIndex(palette.size());
        for (auto it = palette.cbegin(); it != palette.cend(); ++it)
            byIndex[it.value()] = it.key();
        for (const QRgb colour : byIndex)
            appendLittleEndian<quint32>(out, colour);
        colours = quint16(palette.size());
        return out + indices;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            appendLittleEndian<quint32>(out, line[x]);
    }
    colours = 0;
    return out;
}

// The bytes as the text of a C++ string literal: printable characters as they
// are, the others as three-digit octal escapes, which nothing can lengthen.
void writeLiteral(QTextStream &out, const QByteArray &bytes)
{
    constexpr int LineBytes = 100;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i % LineBytes == 0)
            out << (i == 0 ? "\n    \"" : "\"\n    \"");
        const auto c = uchar(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?')
            out << char(c);
        else
            out << '\\' << char('0' + (c >> 6)) << char('0' + ((c >> 3) & 7)) << char('0' + (c & 7));
    }
    out << "\"";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: qav-iconpixels <manifest.tsv> <pictures folder> <IconPixels.cpp>\n");
        return 2;
    }
    const QStringList files = pictureFiles(QString::fromLocal8Bit(argv[1]));
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (files.isEmpty()) {
        std::fprintf(stderr, "qav-iconpixels: no pictures in %s\n", argv[1]);
        return 1;
    }

    QList<QImage> images;
    for (const QString &file : files) {
        images.append(QImage(folder + u'/' + file, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied));
        if (images.last().isNull()) {
            std::fprintf(stderr, "qav-iconpixels: cannot read %s\n", qPrintable(file));
            return 1;
        }
    }
    QByteArray profiles;
    QHash<QByteArray, qsizetype> profileAt; // within `profiles`
    for (const QImage &image : images) {
        const QByteArray icc = iccProfileOf(image);
        if (!icc.isEmpty() && !profileAt.contains(icc)) {
            profileAt.insert(icc, profiles.size());
            profiles += icc;
        }
    }

    constexpr int EntryBytes = 16;
    QByteArray table;
    QByteArray pixels;
    appendLittleEndian<quint32>(table, quint32(images.size()));
    const qsizetype profilesStart = 4 + EntryBytes * images.size();
    const qsizetype pixelsStart = profilesStart + profiles.size();
    for (const QImage &image : images) {
        quint16 colours = 0;
        const QByteArray encoded = encode(image, colours);
        const QByteArray icc = iccProfileOf(image);
        appendLittleEndian<quint32>(table, quint32(pixelsStart + pixels.size()));
        appendLittleEndian<quint16>(table, quint16(image.width()));
        appendLittleEndian<quint16>(table, quint16(image.height()));
        appendLittleEndian<quint16>(table, colours);
        appendLittleEndian<quint16>(table, quint16(icc.size()));
        appendLittleEndian<quint32>(table, quint32(icc.isEmpty() ? 0 : profilesStart + profileAt.value(icc)));
        pixels += encoded;
    }

    QFile output(QString::fromLocal8Bit(argv[3]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "qav-iconpixels: cannot write %s\n", argv[3]);
        return 1;
    }
    QTextStream out(&output);
    out << "// Made from the icon pictures by qav-iconpixels at build time.\n"
           "#include <cstddef>\n\n"
           "namespace qav {\n"
           "extern const unsigned char IconPixels[];\n"
           "extern const std::size_t IconPixelsSize;\n"
           "const unsigned char IconPixels[] =";
    writeLiteral(out, table + profiles + pixels);
    out << ";\nconst std::size_t IconPixelsSize = " << (table.size() + profiles.size() + pixels.size()) << ";\n}\n";
    return out.status() == QTextStream::Ok ? 0 : 1;
}
