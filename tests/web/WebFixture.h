#pragma once

#include "platform/TextRules.h"
#include "support/AcknowledgedHost.h"
#include "support/TestDatabase.h"

#include <QString>

namespace qav::test {

// An embedded database with web rules for the service's tests, the browser
// test and the benchmark. Every alert names the ID it was made for, so that
// an answer can be checked against the request it belongs to.
//   group "web":  three rule alerts (one with the caller's login, one with an
//                 action and a clipboard text), one alert written into the
//                 output table, five numbered notes for ID 1001, hostile
//                 texts for ID 666, and a rule that fails;
//   group "":     a desktop rule, which the service never runs;
//   group "slow": a rule that runs for a long time;
//   group "many": 105 alerts.
// The users table knows CLERK.
class WebDatabase
{
public:
    WebDatabase()
    {
        db.run(acknowledgedHostChange());
        db.run("insert into Users (UserId, AccessKeywords) values ('CLERK', '')");
        addRule("select 'Balance due for ' || {id} as KEYWORD, 'Owes 40.00' || char(13) || 'since May' as DESCRIPTION, "
                "2 as RANK, 12 as ICON, 'INV-' || {id} as CLIPBOARD_TEXT, 'Copy the invoice number' as "
                "CLIPBOARD_DESCRIPTION, 'update Invoices set Flag = 1' as ACTION_TEXT, 'S' as ACTION_TYPE, "
                "'Flag it' as ACTION_DESCRIPTION, 1 as AUTO_POPUP");
        addRule("select 'Seen by ' || {user} || ' for ' || {id} as KEYWORD, 'login check' as DESCRIPTION, 4 as RANK, "
                "3 as ICON");
        addRule("insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Icon, Keyword, Description) "
                "values (@@spid, {id}, 3, 7, 'Written for ' || {id}, 'from the output table')");
        addRule("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5) "
                "select 'Note ' || i || ' for ' || {id} as KEYWORD, 'Note details ' || i as DESCRIPTION, "
                "10 + i as RANK, 20 + i as ICON from n where {id} = '1001'");
        addRule("select '<script>parent.pwned = 1</script> for ' || {id} as KEYWORD, "
                "'<img src=x onerror=\"parent.pwned = 2\"> & <b>bold</b>' as DESCRIPTION, 1 as RANK, 1 as ICON, "
                "'<i>copied</i>' as CLIPBOARD_TEXT where {id} = '666'");
        failingRule = addRule("select * from NoSuchTable");
        addRule("select 'desktop only' as KEYWORD, 'd' as DESCRIPTION", QString());
        addRule("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000000) "
                "select count(*) || ' for ' || {id} as KEYWORD, 'slow' as DESCRIPTION from n",
                QStringLiteral("slow"));
        addRule("with recursive n(i) as (select 1 union all select i + 1 from n where i < 105) "
                "select 'Many ' || i as KEYWORD, 'd' as DESCRIPTION, i as RANK from n",
                QStringLiteral("many"));
    }

    int addRule(const QString &criteria, const QString &group = QStringLiteral("web"))
    {
        db.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) "
                              "values (%1, 1, 'SQL', %2)")
                   .arg(text::sqlLiteral(criteria), text::sqlLiteral(group)));
        return int(db.run(QStringLiteral("select max(SEQN) from tqav_AlertDefinitions")).first().rows.first().first().integerValue());
    }

    TestDatabase db;
    int failingRule = 0;
};

} // namespace qav::test
