#include "IconCatalogue.h"

#include <QFile>
#include <QtDebug>

// The pictures and the manifest are compiled into the library (icons.qrc).
// rcc registers them when the library is loaded, whether it is linked or
// loaded as a plug-in, so no Q_INIT_RESOURCE is needed here.

namespace qav {

namespace {

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/qav/icons/") + name;
}

} // namespace

IconCatalogue &IconCatalogue::instance()
{
    // Module state of one user-interface thread.
    static thread_local IconCatalogue catalogue;
    return catalogue;
}

// The manifest has one line per picture: number, file name, key (usually
// empty) and source, separated by tabs; lines starting with '#' are comments.
// The numbers must run 1, 2, 3, ... without a gap: reading stops at the first
// line that breaks the sequence, so a damaged manifest never shifts numbers.
IconCatalogue::IconCatalogue()
{
    QFile manifest(resourcePath(QStringLiteral("manifest.tsv")));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning("IconCatalogue: the picture manifest is missing from the library");
        return;
    }
    while (!manifest.atEnd()) {
        QString line = QString::fromUtf8(manifest.readLine());
        if (line.endsWith(u'\n'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        bool ok = false;
        const int number = fields.value(0).toInt(&ok);
        if (!ok || number != m_entries.size() + 1 || fields.size() < 3 || fields.at(1).isEmpty()) {
            qWarning() << "IconCatalogue: unexpected manifest line, the catalogue ends at picture"
                       << m_entries.size() << ":" << line;
            break;
        }
        m_entries.append({resourcePath(fields.at(1)), fields.at(2), QImage()});
    }
}

int IconCatalogue::count() const
{
    return int(m_entries.size());
}

QPixmap IconCatalogue::picture(int number) const
{
    if (number < 1 || number > count())
        return QPixmap();
    Entry &entry = m_entries[number - 1];
    if (entry.image.isNull()) {
        entry.image.load(entry.file);
        if (entry.image.isNull())
            qWarning() << "IconCatalogue: cannot load picture" << number << entry.file;
    }
    return QPixmap::fromImage(entry.image);
}

QString IconCatalogue::key(int number) const
{
    if (number < 1 || number > count())
        return QString();
    return m_entries.at(number - 1).key;
}

} // namespace qav
