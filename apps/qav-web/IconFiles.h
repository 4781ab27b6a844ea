#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qavweb {

// The icon catalogue's pictures as the PNG files they are compiled in as (the
// catalogue's own resource and manifest), served without decoding, so the
// service needs no GUI library.
class IconFiles
{
public:
    IconFiles();

    int count() const { return int(m_files.size()); }
    // The PNG of picture `number` (1 to count()); empty outside.
    QByteArray png(int number) const;

private:
    QList<QString> m_files;
};

} // namespace qavweb
