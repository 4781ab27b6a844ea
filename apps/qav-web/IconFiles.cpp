#include "qav-web/IconFiles.h"

#include <QFile>

// The catalogue's resource is compiled into this library; a static library
// registers it only when asked.
static void registerIconResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace qavweb {

IconFiles::IconFiles()
{
    registerIconResource();
    // Lines: number, file, key, source (tab-separated); the numbers run from 1
    // without gaps, which the build checks.
    QFile manifest(QStringLiteral(":/qav/icons/manifest.tsv"));
    if (!manifest.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : manifest.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 2)
            m_files.append(QStringLiteral(":/qav/icons/") + QString::fromUtf8(fields[1].trimmed()));
    }
}

QByteArray IconFiles::png(int number) const
{
    if (number < 1 || number > count())
        return {};
    QFile file(m_files[number - 1]);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace qavweb
