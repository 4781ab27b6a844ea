/*
 * Turns an event into one line of JSON text, blanks out the registered secrets in that text and
 * writes it out. The JSON is put together by hand because the order of keys matters; serialize and
 * serializeObject call each other for nested values.
 */
#include "qav-host/Trace.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qavhost {

namespace {

QString serialize(const QJsonValue &value);

QString serializeObject(const QJsonObject &object)
{
    QStringList keys = object.keys();
    QStringList ordered;
    for (const char *first : {"event", "control"}) {
        const QString key = QString::fromLatin1(first);
        // Removing the key tells whether it was there and keeps it from being listed twice.
        if (keys.removeOne(key))
            ordered.append(key);
    }
    ordered.append(keys);
    QStringList parts;
    for (const QString &key : ordered)
        parts.append(serialize(QJsonValue(key)) + u':' + serialize(object.value(key)));
    return u'{' + parts.join(u',') + u'}';
}

QString serialize(const QJsonValue &value)
{
    if (value.isObject())
        return serializeObject(value.toObject());
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue &element : value.toArray())
            parts.append(serialize(element));
        return u'[' + parts.join(u',') + u']';
    }
    // Scalars: let Qt do the escaping, then strip the array around them.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

} // namespace

void Trace::setSecret(const QString &secret)
{
    if (secret.isEmpty()) {
        m_secret.clear();
        return;
    }
    // write searches finished JSON text, so the secret is stored escaped and without its outer
    // quotes: a"b is kept as a\"b.
    const QString quoted = serialize(QJsonValue(secret));
    m_secret = quoted.mid(1, quoted.size() - 2);
}

void Trace::addSecret(const QString &secret)
{
    // An empty search text would match between all characters and fill each line with asterisks.
    if (secret.isEmpty())
        return;
    const QString quoted = serialize(QJsonValue(secret));
    m_otherSecrets.append(quoted.mid(1, quoted.size() - 2));
}

void Trace::write(const QJsonObject &event)
{
    if (!m_enabled)
        return;
    QString text = serializeObject(event);
    if (!m_secret.isEmpty())
        text.replace(m_secret, QStringLiteral("********"));
    for (const QString &secret : std::as_const(m_otherSecrets))
        text.replace(secret, QStringLiteral("********"));
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), m_out);
    // Flushed after each line, so events already written are not left in the buffer if the run
    // ends abruptly.
    std::fflush(m_out);
}

} // namespace qavhost
