/*
 * Writes the result of one alert run as a JSON object, piece by piece into a JsonWriter, without
 * building a tree first. The engine decides which fields an alert has and calls JsonFieldSink for
 * each, so a new field there reaches the answer without a change here. Every begin call needs its
 * matching end call in the same order.
 */
#include "qav-web/AlertJson.h"

#include "engine/AlertFields.h"
#include "qav-web/JsonWriter.h"

using namespace Qt::Literals::StringLiterals;

namespace qavweb {

namespace {

// The alert's fields, as the engine names them, straight into the answer.
class JsonFieldSink : public qav::AlertFieldSink
{
public:
    explicit JsonFieldSink(JsonWriter &json) : m_json(json) {}

    // Each call writes the key and its value together, so the sink may only be used while an
    // object is open in the writer.
    void text(QLatin1StringView name, const QString &value) override { m_json.key(name).value(value); }
    void number(QLatin1StringView name, qint64 value) override { m_json.key(name).value(value); }
    void flag(QLatin1StringView name, bool value) override { m_json.key(name).value(value); }
    void null(QLatin1StringView name) override { m_json.key(name).null(); }
    void beginObject(QLatin1StringView name) override { m_json.key(name).beginObject(); }
    void endObject() override { m_json.endObject(); }

private:
    JsonWriter &m_json;
};

// A rule number of 0 means that the error belongs to no rule and is written as null.
void writeError(JsonWriter &json, const qav::RuleError &error)
{
    json.beginObject();
    json.key("rule"_L1);
    if (error.rule)
        json.value(qint64(error.rule));
    else
        json.null();
    json.key("message"_L1).value(error.message);
    json.endObject();
}

} // namespace

QByteArray alertRunJson(const qav::IdAlerts &run, const QString &id, const QString &group)
{
    JsonWriter json;
    // Room for a typical alert, so that the answer is seldom moved.
    json.reserve(256 + 512 * size_t(run.alerts.size()));
    json.beginObject();
    json.key("id"_L1).value(id);
    json.key("group"_L1).value(group);
    json.key("alerts"_L1).beginArray();
    JsonFieldSink fields(json);
    for (const AlertOutput &alert : run.alerts) {
        json.beginObject();
        qav::writeAlertFields(alert, qav::AlertReaders::Anyone, fields);
        json.endObject();
    }
    json.endArray();
    json.key("errors"_L1).beginArray();
    for (const qav::RuleError &error : run.errors)
        writeError(json, error);
    json.endArray();
    json.key("notice"_L1);
    if (run.listFull)
        json.value(qav::AlertRules::limitNotice());
    else
        json.null();
    // Unlike the notice, which is null when there is none, this key is missing altogether when the
    // run has no fixed text.
    if (run.fixedText)
        json.key("fixedText"_L1).value(*run.fixedText);
    json.endObject();
    return json.take();
}

} // namespace qavweb
