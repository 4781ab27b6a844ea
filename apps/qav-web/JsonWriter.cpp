#include "qav-web/JsonWriter.h"

#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace qavweb {

namespace {

bool needsEscape(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // 0xEF may begin U+FEFF, which some readers drop at a string's start
    return byte < 0x20 || c == '"' || c == '\\' || byte == 0xEF;
}

// Appends the escape of the character at `p`, or the byte itself where it
// needs none; returns the number of bytes taken.
int appendEscape(std::string &out, const char *p, const char *end)
{
    static constexpr char Hex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(*p);
    switch (*p) {
    case '"': out.append("\\\""); return 1;
    case '\\': out.append("\\\\"); return 1;
    case '\b': out.append("\\b"); return 1;
    case '\f': out.append("\\f"); return 1;
    case '\n': out.append("\\n"); return 1;
    case '\r': out.append("\\r"); return 1;
    case '\t': out.append("\\t"); return 1;
    default: break;
    }
    if (byte < 0x20) {
        out.append({'\\', 'u', '0', '0', Hex[byte >> 4], Hex[byte & 0xf]});
        return 1;
    }
    if (end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF") {
        out.append("\\ufeff");
        return 3;
    }
    out.push_back(*p);
    return 1;
}

// A text as a JSON string: encoded as UTF-8 straight into the answer, then,
// only where the text holds a character that must be escaped, its tail
// written again with the escapes. A lone surrogate, which UTF-8 cannot hold,
// becomes U+FFFD.
void appendString(std::string &out, QStringView text)
{
    out.push_back('"');
    const size_t start = out.size();
    // UTF-8 takes at most three bytes for one UTF-16 unit.
    out.resize(start + 3 * size_t(text.size()));
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const char *end = utf8.appendToBuffer(out.data() + start, text);
    out.resize(size_t(end - out.data()));
    const auto firstEscape = std::find_if(out.begin() + qsizetype(start), out.end(), needsEscape);
    if (firstEscape != out.end()) {
        const std::string tail(firstEscape, out.end());
        out.erase(firstEscape, out.end());
        const char *const tailEnd = tail.data() + tail.size();
        for (const char *p = tail.data(); p != tailEnd;) {
            if (needsEscape(*p))
                p += appendEscape(out, p, tailEnd);
            else
                out.push_back(*p++);
        }
    }
    out.push_back('"');
}

} // namespace

void JsonWriter::separate()
{
    if (m_afterValue)
        m_out.push_back(',');
}

JsonWriter &JsonWriter::open(char bracket)
{
    separate();
    m_out.push_back(bracket);
    m_afterValue = false;
    return *this;
}

JsonWriter &JsonWriter::close(char bracket)
{
    m_out.push_back(bracket);
    m_afterValue = true;
    return *this;
}

JsonWriter &JsonWriter::key(QLatin1StringView name)
{
    separate();
    m_out.push_back('"');
    m_out.append(name.data(), size_t(name.size()));
    m_out.append("\":");
    m_afterValue = false;
    return *this;
}

JsonWriter &JsonWriter::value(const QString &text)
{
    separate();
    appendString(m_out, text);
    m_afterValue = true;
    return *this;
}

JsonWriter &JsonWriter::value(qint64 number)
{
    separate();
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    m_out.append(digits, size_t(end - digits));
    m_afterValue = true;
    return *this;
}

JsonWriter &JsonWriter::value(bool flag)
{
    separate();
    m_out.append(flag ? "true" : "false");
    m_afterValue = true;
    return *this;
}

JsonWriter &JsonWriter::null()
{
    separate();
    m_out.append("null");
    m_afterValue = true;
    return *this;
}

QByteArray JsonWriter::take()
{
    const QByteArray bytes(m_out.data(), qsizetype(m_out.size()));
    m_out.clear();
    m_afterValue = false;
    return bytes;
}

} // namespace qavweb
