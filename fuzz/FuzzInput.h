#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Helpers shared by the fuzz targets.
namespace fuzz {

// The input as texts: the bytes are cut at every 0xFF (a byte that never
// occurs in UTF-8, so each piece is any UTF-8 text, NUL characters included)
// and each piece is decoded. Missing pieces are empty.
inline QStringList pieces(const uint8_t *data, size_t size, int count)
{
    QStringList result;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype start = 0;
    for (int i = 0; i < count; ++i) {
        qsizetype end = i + 1 < count ? bytes.indexOf(char(0xFF), start) : -1;
        if (end < 0)
            end = bytes.size();
        result.append(start < bytes.size() ? QString::fromUtf8(bytes.mid(start, end - start)) : QString());
        start = end + 1;
    }
    return result;
}

// Prints what was expected and stops the run, so that libFuzzer keeps the
// input as a crash.
[[noreturn]] inline void fail(const char *property, const QString &detail)
{
    std::fprintf(stderr, "\nproperty violated: %s\n%s\n", property, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

// Shows a text with its control characters visible.
inline QString visible(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return u'«' + out + u'»';
}

} // namespace fuzz
