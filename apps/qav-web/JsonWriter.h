#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <string>

namespace qavweb {

// Writes compact JSON (RFC 8259) straight into bytes, in the order of the
// calls; the caller pairs every begin with its end and gives every value in
// an object a key first. The alerts answer is written this way because
// building it as a QJsonObject and serialising that cost about as much as
// running a small rule set.
class JsonWriter
{
public:
    JsonWriter &beginObject() { return open('{'); }
    JsonWriter &endObject() { return close('}'); }
    JsonWriter &beginArray() { return open('['); }
    JsonWriter &endArray() { return close(']'); }

    // Keys are the service's own ASCII names and go in unescaped.
    JsonWriter &key(QLatin1StringView name);

    JsonWriter &value(const QString &text);
    JsonWriter &value(qint64 number);
    JsonWriter &value(int number) { return value(qint64(number)); }
    JsonWriter &value(bool flag);
    JsonWriter &value(const char *) = delete; // would be taken for a flag
    JsonWriter &null();

    void reserve(size_t bytes) { m_out.reserve(bytes); }
    QByteArray take();

private:
    void separate();
    JsonWriter &open(char bracket);
    JsonWriter &close(char bracket);

    std::string m_out; // appends to std::string are inlined; QByteArray's are calls

    bool m_afterValue = false;
};

} // namespace qavweb
