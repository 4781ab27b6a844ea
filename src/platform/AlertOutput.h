#pragma once

#include <QString>

// The record of one alert that a rule produced for the current iMIS ID. The
// panel fills it, orders and pages a list of them, and hands one to an alert
// item with SetAll, which copies the fields into its properties. The order of
// the fields is part of the interface between the two libraries.
struct AlertOutput
{
    qint32 lSeqn = 0;              // sequence number of the producing rule, -1 where there is none
    QString sEventType;            // kind of key; "ID" for an iMIS ID
    QString sKeyValue;             // the key value, for "ID" the iMIS ID
    qint16 iRank = 0;              // orders the alerts
    qint16 iIcon = 0;              // number of the picture in the icon catalogue
    QString sKeyword;              // caption shown beside the icon
    QString sDescription;          // full details
    QString sTooltipText;          // tooltip of the picture and the keyword
    QString sTitleText;            // caption of the zoomed details; empty: the keyword
    QString sClipboardText;        // text to copy; empty: no copy offered
    QString sClipboardDescription; // tooltip of the copy button
    QString sActionText;           // command line, SQL statement or TaskCentre call; empty: no action
    QString sActionDescription;    // tooltip of the action button
    QString sActionType;           // S: SQL, T: TaskCentre, anything else: launch
    QString sLogText;              // log text; not used by the item
    bool bPlaySound = false;       // automation flags
    bool bAutoPopup = false;
    bool bAutoClipboard = false;
    bool bAutoAction = false;
    QString sImisUser; // not filled by the system, not copied by SetAll
};
