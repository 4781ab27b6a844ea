#pragma once

#include "generated/qav_export.h"

#include <QList>
#include <QPixmap>
#include <QString>

namespace qav {

// The numbered pictures from which alerts take their icons: 679 pictures of
// 32 by 32 pixels, numbered from 1. Stored alert rules refer to a picture by
// its number only, so the numbering never changes; it is fixed by the
// manifest, from which the build makes the library's table of pictures.
//
// One catalogue per user-interface thread, created on first use and kept
// while the library is loaded. Pictures need a QGuiApplication.
class QAV_EXPORT IconCatalogue
{
public:
    static IconCatalogue &instance();

    IconCatalogue(const IconCatalogue &) = delete;
    IconCatalogue &operator=(const IconCatalogue &) = delete;

    // The number of pictures; valid numbers run from 1 to count().
    int count() const;
    // The picture with the given number; a null pixmap outside 1 to count().
    QPixmap picture(int number) const;
    // The text key of a picture ("StopSign" for 1, ...); most pictures have
    // none. Empty outside 1 to count().
    QString key(int number) const;

private:
    IconCatalogue();

    // Each picture is decoded and converted on its first request, once.
    mutable QList<QPixmap> m_pictures;
    mutable QList<bool> m_loaded;
};

} // namespace qav
