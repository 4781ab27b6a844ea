#include "AlertJson.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace qavweb {

QString actionKind(const QString &actionType)
{
    const QString type = actionType.trimmed().toUpper();
    if (type == u"S")
        return u"sql"_s;
    if (type == u"T")
        return u"taskcentre"_s;
    return u"program"_s;
}

namespace {

QJsonObject alertJson(const AlertOutput &a)
{
    QJsonObject object{{u"rule"_s, a.lSeqn},
                       {u"rank"_s, a.iRank},
                       {u"icon"_s, a.iIcon},
                       {u"keyword"_s, a.sKeyword},
                       {u"tooltip"_s, a.sTooltipText},
                       {u"title"_s, a.sTitleText.isEmpty() ? a.sKeyword : a.sTitleText},
                       {u"details"_s, a.sDescription},
                       {u"clipboardText"_s, a.sClipboardText},
                       {u"clipboardDescription"_s, a.sClipboardDescription},
                       {u"playSound"_s, a.bPlaySound},
                       {u"autoPopup"_s, a.bAutoPopup},
                       {u"autoClipboard"_s, a.bAutoClipboard},
                       {u"autoAction"_s, a.bAutoAction}};
    if (a.sActionText.isEmpty())
        object.insert(u"action"_s, QJsonValue::Null);
    else
        object.insert(u"action"_s,
                      QJsonObject{{u"kind"_s, actionKind(a.sActionType)}, {u"description"_s, a.sActionDescription}});
    return object;
}

} // namespace

QJsonObject alertRunJson(const AlertRun &run, const QString &id, const QString &group)
{
    QJsonArray alerts;
    for (const AlertOutput &alert : run.alerts)
        alerts.append(alertJson(alert));
    QJsonArray errors;
    for (const RuleError &error : run.errors)
        errors.append(QJsonObject{{u"rule"_s, error.rule ? QJsonValue(error.rule) : QJsonValue(QJsonValue::Null)},
                                  {u"message"_s, error.message}});
    QJsonObject object{{u"id"_s, id}, {u"group"_s, group}, {u"alerts"_s, alerts}, {u"errors"_s, errors}};
    object.insert(u"notice"_s, run.notice.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(run.notice));
    if (run.hasFixedText)
        object.insert(u"fixedText"_s, run.fixedText);
    return object;
}

} // namespace qavweb
