#pragma once

#include <QString>

#include <cstring>

namespace qav::text {

// UTF-8 bytes as a text with every character kept. QString::fromUtf8 drops
// a byte order mark at the start, but a stored value that begins with U+FEFF
// holds that character like any other.
inline QString fromUtf8Exact(const char *data, qsizetype size)
{
    QString text = QString::fromUtf8(data, size);
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 && !text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
    return text;
}

} // namespace qav::text
