#include "AlertJson.h"

#include "ActionKind.h"
#include "JsonWriter.h"

using namespace Qt::Literals::StringLiterals;

namespace qavweb {

QString actionKind(const QString &actionType)
{
    switch (qav::action::kindOf(actionType)) {
    case qav::action::Kind::Sql: return u"sql"_s;
    case qav::action::Kind::TaskCentre: return u"taskcentre"_s;
    case qav::action::Kind::Launch: break;
    }
    return u"program"_s;
}

namespace {

void writeAction(JsonWriter &json, const AlertOutput &a)
{
    json.key("action"_L1);
    if (a.sActionText.isEmpty()) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("kind"_L1).value(actionKind(a.sActionType));
    json.key("description"_L1).value(a.sActionDescription);
    json.endObject();
}

void writeAlert(JsonWriter &json, const AlertOutput &a)
{
    json.beginObject();
    json.key("rule"_L1).value(qint64(a.lSeqn));
    json.key("rank"_L1).value(int(a.iRank));
    json.key("icon"_L1).value(int(a.iIcon));
    json.key("keyword"_L1).value(a.sKeyword);
    json.key("tooltip"_L1).value(a.sTooltipText);
    json.key("title"_L1).value(a.sTitleText.isEmpty() ? a.sKeyword : a.sTitleText);
    json.key("details"_L1).value(a.sDescription);
    json.key("clipboardText"_L1).value(a.sClipboardText);
    json.key("clipboardDescription"_L1).value(a.sClipboardDescription);
    json.key("playSound"_L1).value(a.bPlaySound);
    json.key("autoPopup"_L1).value(a.bAutoPopup);
    json.key("autoClipboard"_L1).value(a.bAutoClipboard);
    json.key("autoAction"_L1).value(a.bAutoAction);
    writeAction(json, a);
    json.endObject();
}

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
    for (const AlertOutput &alert : run.alerts)
        writeAlert(json, alert);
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
    if (run.fixedText)
        json.key("fixedText"_L1).value(*run.fixedText);
    json.endObject();
    return json.take();
}

} // namespace qavweb
