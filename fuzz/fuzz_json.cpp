// The web service's JSON writer. Whatever text an alert holds, the answer
// is JSON that a standard reader accepts, and every text comes back as it
// was written; a lone surrogate, which UTF-8 cannot carry, comes back as
// U+FFFD. The input is read as UTF-16, so that lone surrogates occur.
#include "FuzzInput.h"

#include "qav-web/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qavweb;

namespace {

// What a reader gets back for a text: the text, each lone surrogate replaced.
QString expectedBack(const QString &text)
{
    QString expected;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            expected.append(c).append(text[++i]);
        } else if (c.isSurrogate()) {
            expected.append(QChar(QChar::ReplacementCharacter));
        } else {
            expected.append(c);
        }
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2));
    JsonWriter json;
    json.beginObject().key(QLatin1StringView("text")).value(text);
    json.key(QLatin1StringView("list")).beginArray().value(text).value(qint64(size)).null().value(true).endArray();
    json.endObject();
    const QByteArray written = json.take();

    QJsonParseError error;
    const QJsonObject read = QJsonDocument::fromJson(written, &error).object();
    const QString detail = QString::fromLatin1(written.toPercentEncoding());
    if (error.error != QJsonParseError::NoError)
        fuzz::fail("the writer's output is JSON", detail + QStringLiteral("\n") + error.errorString());
    const QString back = expectedBack(text);
    if (read[QStringLiteral("text")].toString() != back
        || read[QStringLiteral("list")].toArray() != QJsonArray{back, qint64(size), QJsonValue::Null, true})
        fuzz::fail("every value comes back as written", detail);
    return 0;
}
