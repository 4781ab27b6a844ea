#include "IconCatalogue.h"

#include <QImage>
#include <QtDebug>

#include <iterator>

// The pictures are compiled into the library (icons.qrc), and the table that
// numbers them is made from the manifest at build time (IconTable.cmake).
// rcc registers them when the library is loaded, whether it is linked or
// loaded as a plug-in, so no Q_INIT_RESOURCE is needed here.

namespace qav {

namespace {

struct IconTableEntry
{
    const char *file; // resource path
    const char *key;
};

// IconTable: one entry per line of the manifest, in number order.
#include "IconTable.inc"

constexpr int PictureCount = int(std::size(IconTable));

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
        const QString file = QString::fromLatin1(IconTable[index].file);
        // Every picture is a PNG: naming the format spares probing every image plug-in.
        const QImage image(file, "PNG");
        if (image.isNull())
            qWarning() << "IconCatalogue: cannot load picture" << number << file;
        else
            m_pictures[index] = QPixmap::fromImage(image);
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
