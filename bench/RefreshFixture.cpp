/*
 * Builds and adjusts an embedded SQLite database in which the number of alerts a person gets
 * follows from arithmetic on row numbers. createRefreshDatabase writes people, activities, dues, a
 * procedure and the rules in one transaction; the rule texts in RuleKinds count on exactly those
 * rows, so data and texts must change together. enableRules and enableEveryPersonRule later switch
 * rules on and off in the finished file. Each of the three opens its own connection and closes it
 * before returning or throwing, so only the file links them. SQLite errors met by exec and open
 * surface as std::runtime_error.
 */
#include "RefreshFixture.h"

#include "data/EmbeddedDatabase.h"
#include "support/AcknowledgedHost.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <stdexcept>

namespace bench {

namespace {

// Runs SQL that returns nothing the caller needs. A failure throws with SQLite's message and the
// whole statement; the handle stays open, so the caller must close it.
void exec(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is copied before it is freed, because SQLite allocated it and the exception
        // needs the text afterwards.
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("fixture: " + text + "\n" + sql.toStdString());
    }
}

// Hands the caller a connection it must close with sqlite3_close.
sqlite3 *open(const QString &path)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle must be
        // closed too; closing null does nothing.
        sqlite3_close(db);
        throw std::runtime_error("fixture: cannot open " + path.toStdString());
    }
    return db;
}

// Quotes a text as an SQL string by doubling its single quotes: it's becomes 'it''s'. The rule
// texts are full of quotes, so they can be stored only this way.
QString literal(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The twenty kinds of rule, written as administrators write them (T-SQL
// spellings the embedded layer translates included; an action's "{ID}" is
// split in two so that the panel's replacement leaves it to the item). For MeasuredId they
// give, in order: 1, 1, 10, 5, 10, 10, 1, 5, 1, 0, 5, 8, 1, 1, 1, 5, 4, 3, 10
// and 19 alerts: 101 in all.
const QStringList RuleKinds = {
    // one row of the person
    "select 'Status ' || STATUS as KEYWORD, 'Member type ' || MEMBER_TYPE as DESCRIPTION, 5 as RANK, 12 as ICON "
    "from Name where ID = {id}",
    // dues overdue
    "select 'Dues overdue' as KEYWORD, 'Paid through ' || PAID_THRU as DESCRIPTION, 1 as RANK, 33 as ICON, "
    "'Paid through ' || PAID_THRU as CLIPBOARD_TEXT from Name where ID = @psId and PAID_THRU < '2030-01-01'",
    // the latest activities
    "select 'Activity ' || ACTIVITY_TYPE as KEYWORD, NOTE as DESCRIPTION, 20 as RANK, 101 as ICON, "
    "TRANSACTION_DATE as TOOLTIP_TEXT from Activity where ID = @id order by TRANSACTION_DATE desc limit 10",
    // activities counted by kind
    "select ACTIVITY_TYPE || ': ' || cast(count(*) as varchar(10)) as KEYWORD, 'Activities of this kind' as "
    "DESCRIPTION, "
    "30 as RANK, 140 as ICON from Activity where ID = {ID} group by ACTIVITY_TYPE",
    // person and activities joined
    "select n.FULL_NAME || ' / ' || a.ACTIVITY_TYPE as KEYWORD, a.NOTE as DESCRIPTION, 25 as RANK, 77 as ICON "
    "from Name n join Activity a on a.ID = n.ID where n.ID = {id} order by a.SEQN limit 10",
    // writes ten alerts for its connection
    "insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Icon, Keyword, Description) "
    "select @@spid, {id}, 40, 200, 'Logged ' || ACTIVITY_TYPE, NOTE from Activity where ID = {id} limit 10",
    // writes one alert, the T-SQL way
    "insert tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Icon, Keyword, Description, ACTION_TYPE, ACTION_TEXT) "
    "values (@@spid, @psId, 2, 5, N'Check address', N'The address was returned', 'SQL', "
    "'update Name set CITY = CITY where ID = ''{' || 'ID}''')",
    // writes five generated alerts
    "insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Icon, Keyword, Description) "
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5) "
    "select @@spid, {id}, 50 + i, 300 + i, 'Reminder ' || i, 'Generated reminder' from n",
    // the login
    "select 'Viewed by ' || {user} as KEYWORD, 'The current login is ' || @sUserName as DESCRIPTION, 90 as RANK",
    // gives nothing for this person
    "select 'Never' as KEYWORD, 'No rows' as DESCRIPTION from Name where ID = {id} and 1 = 0",
    // generated rows
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5) "
    "select 'Step ' || i as KEYWORD, 'Generated' as DESCRIPTION, 60 + i as RANK, 400 + i as ICON from n",
    // colleagues at the same company
    "select 'Colleague ' || FULL_NAME as KEYWORD, isnull(EMAIL, 'no e-mail') as DESCRIPTION, 70 as RANK, 9 as ICON "
    "from Name "
    "where COMPANY = (select COMPANY from Name where ID = {id}) and ID <> {id} order by ID limit 8",
    // isnull over a column that is sometimes NULL
    "select isnull(EMAIL, 'no e-mail') as KEYWORD, 'E-mail address' as DESCRIPTION, 15 as RANK from Name where ID = "
    "@id",
    // a scan over every person
    "select 'Same city: ' || cast(count(*) as varchar(10)) as KEYWORD, 'People in the same city' as DESCRIPTION, "
    "80 as RANK from Name where CITY = (select CITY from Name where ID = {id})",
    // dues summed
    "select 'Dues ' || cast(sum(AMOUNT) as varchar(20)) as KEYWORD, 'Dues of all years' as DESCRIPTION, 3 as RANK, "
    "44 as ICON from Dues where ID = {id}",
    // activities by year
    "select 'Year ' || substr(TRANSACTION_DATE, 1, 4) as KEYWORD, cast(count(*) as varchar(10)) || ' activities' "
    "as DESCRIPTION, 35 as RANK from Activity where ID = @psId group by substr(TRANSACTION_DATE, 1, 4) limit 5",
    // a union of constants
    "select 'Union A' as KEYWORD, 'a' as DESCRIPTION, 11 as RANK union all select 'Union B', 'b', 12 "
    "union all select 'Union C', 'c', 13 union all select 'Union D', 'd', 14",
    // every column
    "select 'Full ' || ACTIVITY_TYPE as KEYWORD, NOTE as DESCRIPTION, 45 as RANK, 600 as ICON, "
    "'Tip' as TOOLTIP_TEXT, 'Title' as TITLE_TEXT, NOTE as CLIPBOARD_TEXT, 'Copy the note' as CLIPBOARD_DESCRIPTION, "
    "'notepad {' || 'ID}' as ACTION_TEXT, 'Open' as ACTION_DESCRIPTION, 'Run' as ACTION_TYPE, 'logged' as LOG_TEXT, "
    "'ID' as EVENT_TYPE, ID as KEY_VALUE from Activity where ID = {id} limit 3",
    // writes ten alerts found by a condition
    "insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Icon, Keyword, Description, TOOLTIP_TEXT) "
    "select @@spid, ID, 55, 250, 'Open ' || ACTIVITY_TYPE, NOTE, 'Open item' from Activity "
    "where ID = @psId and AMOUNT > 0 order by SEQN limit 10",
    // fills the list
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 19) "
    "select 'Note ' || i as KEYWORD, 'Generated note' as DESCRIPTION, 95 as RANK, 500 + i as ICON from n",
};

} // namespace

void createRefreshDatabase(const QString &path)
{
    // Must come first: open does not create a file, and the tqav_ and qav_ tables filled below are
    // not created here.
    qav::embedded::createDatabase(path);
    sqlite3 *db = open(path);
    try {
        // One transaction spans all the inserts, so they are not committed one by one, and a
        // failure part way leaves none of them behind.
        exec(db, "begin");
        exec(db, qav::test::acknowledgedHostChange());
        // PAID_THRU is text in year-month-day order, so comparing strings compares dates. The
        // measured people get the years 2020 to 2029, all before the 2030-01-01 of the overdue
        // rule; ID 1011 gets 2030 and would give no alert there.
        exec(db, "create table Name (ID varchar(10) primary key, FULL_NAME varchar(60), COMPANY varchar(60), "
                 "MEMBER_TYPE varchar(10), STATUS varchar(5), PAID_THRU varchar(10), EMAIL varchar(100), "
                 "CITY varchar(40))");
        // SEQN is an integer primary key, so SQLite numbers the rows itself and the inserts below
        // leave it out.
        exec(db, "create table Activity (SEQN integer primary key, ID varchar(10), ACTIVITY_TYPE varchar(20), "
                 "TRANSACTION_DATE varchar(10), AMOUNT numeric, NOTE varchar(200))");
        // Serves the rules that look up one person's activities. COMPANY and CITY in Name have no
        // index, so the rules that search by them read the whole table.
        exec(db, "create index ix_Activity_ID on Activity (ID)");
        exec(db, "create table Dues (ID varchar(10), YEAR integer, AMOUNT numeric)");
        exec(db, "create index ix_Dues_ID on Dues (ID)");
        // People 1001 to 11000; 1001 has many activities, the others a few.
        exec(db, QStringLiteral(
                     "with recursive p(i) as (select 0 union all select i + 1 from p where i < %1) "
                     "insert into Name select cast(1001 + i as text), 'Person ' || (1001 + i), "
                     "'Company ' || (i % 400), case i % 3 when 0 then 'M' when 1 then 'NM' else 'STU' end, "
                     "case i % 5 when 0 then 'I' else 'A' end, (2020 + i % 15) || '-12-31', "
                     "case when i % 7 = 0 then null else 'p' || i || '@example.org' end, 'City ' || (i % 50) from p")
                     .arg(People - 1));
        // Five activities for each person, as i % People comes round five times. People is a
        // multiple of 5 and of 4, so a person's five share one type and one amount: for 1001 they
        // are all DUES with amount 0. The variety the rules count on comes from the next insert.
        exec(db, QStringLiteral("with recursive a(i) as (select 0 union all select i + 1 from a where i < %1) "
                                "insert into Activity (ID, ACTIVITY_TYPE, TRANSACTION_DATE, AMOUNT, NOTE) "
                                "select cast(1001 + i % %2 as text), "
                                "case i % 5 when 0 then 'DUES' when 1 then 'EVENT' when 2 then 'GIFT' when 3 then "
                                "'CALL' else 'MAIL' end, "
                                "(2019 + i % 6) || '-' || substr('0' || (1 + i % 12), -2) || '-15', (i % 4) * 25, "
                                "'Note ' || i || ' about the contact' from a")
                     .arg(People * 5 - 1)
                     .arg(People));
        // The ten measured records (1001 to 1010) have many activities each.
        exec(db,
             "insert into Activity (ID, ACTIVITY_TYPE, TRANSACTION_DATE, AMOUNT, NOTE) "
             "with recursive a(i) as (select 0 union all select i + 1 from a where i < 299) "
             "select cast(1001 + i % 10 as text), case i / 10 % 5 when 0 then 'DUES' when 1 then 'EVENT' when 2 then "
             "'GIFT' "
             "when 3 then 'CALL' else 'MAIL' end, (2019 + i / 10 % 6) || '-06-' || substr('0' || (1 + i / 10), -2), "
             "25 + i / 10, 'Extra note ' || (i / 10) from a");
        // Three dues rows a person, for 2022 to 2024: i / 3 picks the person and i % 3 the year.
        // For 1001 the amounts are 100, 101 and 102, so the summing rule shows 303.
        exec(db, QStringLiteral("with recursive d(i) as (select 0 union all select i + 1 from d where i < %1) "
                                "insert into Dues select cast(1001 + i / 3 as text), 2022 + i % 3, 100 + i % 50 from d")
                     .arg(People * 3 - 1));
        // The body is stored as a string, hence its doubled quotes. For 1001 it gives "Person 1001
        // (Company 0), M, viewed by " and the login.
        exec(db, "insert or replace into qav_procedures (name, parameters, body) values ("
                 "'pqav_calculate_fixed_text', '@id, @login', "
                 "'select FULL_NAME || '' ('' || COMPANY || ''), '' || MEMBER_TYPE || '', viewed by '' || @login "
                 "from Name where ID = @id')");
        // Goes round the twenty kinds fifty times. The first round holds each kind once and is the
        // enabled one, so EnabledRules must equal the number of kinds for MeasuredAlerts to hold.
        for (int r = 0; r < Rules; ++r) {
            // The trailing SQL comment makes repeated kinds distinct: rules 1 and 21 differ only
            // in that number. Each arg call also searches the text already put in, so a rule kind
            // must not contain a marker such as %2, or a later value would land inside it.
            exec(db, QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, DESCRIPTION, ALERT_TYPE, "
                                    "ALERT_ID, RuleGroup) values (%1, %2, %3, 'SQL', %4, '')")
                         .arg(literal(RuleKinds[r % RuleKinds.size()] + QStringLiteral(" -- rule %1").arg(r + 1)))
                         .arg(r < EnabledRules ? 1 : 0)
                         .arg(literal(QStringLiteral("Benchmark rule %1").arg(r + 1)))
                         .arg(literal(QStringLiteral("B%1").arg(r + 1))));
        }
        // Every person, of whom only the first rows find room in the list.
        exec(db, "insert into tqav_AlertDefinitions (CRITERIA, ENABLED, DESCRIPTION, ALERT_TYPE, ALERT_ID, RuleGroup) "
                 "values ('select ''Person '' || FULL_NAME as KEYWORD, isnull(EMAIL, ''none'') as DESCRIPTION, "
                 "99 as RANK, 7 as ICON, CITY as TOOLTIP_TEXT from Name where ID <> {id}', 0, 'Every person', 'SQL', "
                 "'EVERY', '')");
        exec(db, "commit");
        // Stores table and index statistics in the file, where the query planner of later
        // connections finds them.
        exec(db, "analyze");
    } catch (...) {
        // Closing the connection also rolls back a transaction still open, so no separate rollback
        // is needed.
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Can be called again with another count, as it sets ENABLED on every row. That includes the
// every-person rule, which it turns off, so enableEveryPersonRule must come after it. A count of 0
// disables everything.
void enableRules(const QString &path, int count)
{
    sqlite3 *db = open(path);
    try {
        // Counts from the lowest SEQN, not from 1, and relies on the numbers being consecutive in
        // the order of insertion. With a lowest SEQN of 1 and a count of 20, rows 1 to 20 are
        // enabled.
        exec(db, QStringLiteral("update tqav_AlertDefinitions set ENABLED = case when SEQN <= "
                                "(select min(SEQN) from tqav_AlertDefinitions) + %1 - 1 and ALERT_ID <> 'EVERY' "
                                "then 1 else 0 end")
                     .arg(count));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Touches only the row with ALERT_ID 'EVERY', so the choice made by enableRules stays. Enabled,
// the rule reads 9,999 rows: all people but the one shown.
void enableEveryPersonRule(const QString &path, bool enabled)
{
    sqlite3 *db = open(path);
    try {
        exec(db, QStringLiteral("update tqav_AlertDefinitions set ENABLED = %1 where ALERT_ID = 'EVERY'")
                     .arg(enabled ? 1 : 0));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

} // namespace bench
