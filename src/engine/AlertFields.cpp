/*
 * Passes one alert to a sink field by field, in a fixed order, and leaves the JSON syntax to the
 * sink. Both kinds of reader go through the same sequence, and a flag computed once adds the
 * authors' extra fields in between. The action comes out as a nested object whose kind is derived
 * from the action type.
 */
#include "engine/AlertFields.h"

#include "platform/ActionKind.h"

using namespace Qt::Literals::StringLiterals;

namespace qav {

QString actionKindName(const QString &actionType)
{
    switch (action::kindOf(actionType)) {
    case action::Kind::Sql: return u"sql"_s;
    case action::Kind::TaskCentre: return u"taskcentre"_s;
    // Leaves the switch for the return below, which also covers a value outside the enumerators.
    case action::Kind::Launch: break;
    }
    return u"program"_s;
}

namespace {

// Whether the alert has an action, and of which kind; its text stays out.
void writeAction(const AlertOutput &a, AlertFieldSink &sink)
{
    // The text alone decides: an action with a type or description but no text is written as null.
    if (a.sActionText.isEmpty()) {
        sink.null("action"_L1);
        return;
    }
    sink.beginObject("action"_L1);
    sink.text("kind"_L1, actionKindName(a.sActionType));
    sink.text("description"_L1, a.sActionDescription);
    sink.endObject();
}

} // namespace

// qav-rules wrote seqn, description and tooltipText before the programs
// shared these names; scripts may read them, so rule authors get them too.
void writeAlertFields(const AlertOutput &a, AlertReaders readers, AlertFieldSink &sink)
{
    const bool authors = readers == AlertReaders::RuleAuthors;
    // Alerts collected from the output table carry -1 here, as no rule's row produced them.
    sink.number("rule"_L1, a.lSeqn);
    if (authors) {
        sink.number("seqn"_L1, a.lSeqn);
        sink.text("eventType"_L1, a.sEventType);
        sink.text("keyValue"_L1, a.sKeyValue);
    }
    // SortAlerts turns rank 0 into 32767, so a sorted alert without a rank shows 32767.
    sink.number("rank"_L1, a.iRank);
    sink.number("icon"_L1, a.iIcon);
    sink.text("keyword"_L1, a.sKeyword);
    sink.text("tooltip"_L1, a.sTooltipText);
    if (authors)
        sink.text("tooltipText"_L1, a.sTooltipText);
    // With an empty title and keyword "Dues", title is "Dues" while the authors' titleText stays
    // empty.
    sink.text("title"_L1, a.sTitleText.isEmpty() ? a.sKeyword : a.sTitleText);
    if (authors)
        sink.text("titleText"_L1, a.sTitleText);
    sink.text("details"_L1, a.sDescription);
    if (authors)
        sink.text("description"_L1, a.sDescription);
    sink.text("clipboardText"_L1, a.sClipboardText);
    sink.text("clipboardDescription"_L1, a.sClipboardDescription);
    if (authors) {
        sink.text("actionText"_L1, a.sActionText);
        sink.text("actionDescription"_L1, a.sActionDescription);
        sink.text("actionType"_L1, a.sActionType);
        sink.text("logText"_L1, a.sLogText);
    }
    sink.flag("playSound"_L1, a.bPlaySound);
    sink.flag("autoPopup"_L1, a.bAutoPopup);
    sink.flag("autoClipboard"_L1, a.bAutoClipboard);
    sink.flag("autoAction"_L1, a.bAutoAction);
    writeAction(a, sink);
    if (authors)
        sink.text("imisUser"_L1, a.sImisUser);
}

} // namespace qav
