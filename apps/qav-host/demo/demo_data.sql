-- The stand-in iMIS data of the demo database: a few records, their dues,
-- activities and gifts, and alert rules that a site might write for them.
-- Dates are relative to the day the database is made.

-- Host values, and the host change acknowledged so that the demo starts quietly.
insert into System_Params (ParameterName, ShortValue) values
    ('System_Control.Version', '20.2.66'), ('System_Control.Checksum', 'DEMO-0001'),
    ('ZOLT.QAV.Imis_Version', '20.2.66'), ('ZOLT.QAV.Imis_Checksum', 'DEMO-0001');
insert into Users (UserId, AccessKeywords) values ('MANAGER', 'QAVEdit,SysAdmin'), ('CLERK', 'Orders');
insert into Gen_Tables (TABLE_NAME, CODE, SUBSTITUTE, DESCRIPTION) values
    ('QAV_TASKCENTRE_SERVERS', 'PROD', 'tc.example.org;tcuser;', 'Production TaskCentre');

create table Name (
    ID varchar(10) collate nocase primary key,
    FULL_NAME varchar(60), MEMBER_TYPE varchar(10) collate nocase, PAID_THRU date, JOIN_DATE date,
    BIRTH_DATE date, EMAIL varchar(100), DO_NOT_CALL bit default 0, BAD_ADDRESS bit default 0,
    PHONE varchar(20));
create table Subscriptions (ID varchar(10) collate nocase, PRODUCT_CODE varchar(20), BALANCE decimal(10, 2));
create table Activity (ID varchar(10) collate nocase, ACTIVITY_TYPE varchar(20) collate nocase,
    TRANSACTION_DATE date, DESCRIPTION varchar(255), AMOUNT decimal(10, 2));
create table Committee (ID varchar(10) collate nocase, COMMITTEE varchar(40), POSITION varchar(40));
create table Note (ID varchar(10) collate nocase, NOTE_DATE date, NOTE varchar(255));
create table Case_File (ID varchar(10) collate nocase, CASE_REF varchar(20), KIND varchar(20) collate nocase,
    OPENED date, LAST_SEEN datetime);

insert into Name values
    ('1001', 'Jane Doe', 'VIP', date('now', '+20 days'), date('now', '-200 days'),
     date('1975-01-01', '+' || (cast(strftime('%m', 'now') as integer) - 1) || ' months', '+14 days'),
     '', 1, 1, '+1 555 0100'),
    ('1002', 'Marc Brown', 'REG', date('now', '+300 days'), date('now', '-6 years'), '1980-02-29',
     'marc@example.org', 0, 0, '+1 555 0101'),
    ('1003', 'Ruth Green', 'REG', date('now', '+200 days'), date('now', '-9 years'), '1966-07-04',
     'ruth@example.org', 0, 0, '+1 555 0102');
insert into Subscriptions values ('1001', 'DUES', 125.50), ('1001', 'JOURNAL', 0), ('1002', 'DUES', 0);
insert into Activity values
    ('1001', 'COMPLAINT', date('now', '-10 days'), 'Journal arrived damaged', 0),
    ('1001', 'GIFT', date('now', '-40 days'), 'Annual appeal', 1500),
    ('1001', 'MEETING', date('now', '+12 days'), 'Annual Conference', 0),
    ('1001', 'MEETING', date('now', '+45 days'), 'Leadership Workshop', 0),
    ('1001', 'VOLUNTEER', date('now', '-5 days'), 'Registration desk', 0),
    ('1002', 'GIFT', date('now', '-400 days'), 'Annual appeal', 50),
    ('1002', 'MEETING', date('now', '+12 days'), 'Annual Conference', 0);
insert into Committee values ('1001', 'Board of Directors', 'Treasurer');
insert into Case_File values
    ('1003', 'C-2231', 'LEGAL', date('now', '-20 days'), null),
    ('1003', 'C-2240', 'FRAUD', date('now', '-3 days'), null);

-- The fixed text: who the record is.
insert or replace into qav_procedures (name, parameters, body) values (
    'pqav_calculate_fixed_text', '@id, @login',
    'select coalesce((select FULL_NAME || '' ('' || MEMBER_TYPE || ''), paid through '' || PAID_THRU
                      from Name where ID = @id), ''Unknown record '' || @id)');

-- The rules.
insert into tqav_AlertDefinitions (ALERT_ID, DESCRIPTION, ALERT_TYPE, ENABLED, RuleGroup, CRITERIA) values
('Balance', 'Open balance on any subscription', 'SQL', 1, '',
 'select ''Balance due'' as KEYWORD, ''Open balance of $'' || printf(''%.2f'', sum(BALANCE)) || char(13) || ''Take payment before any other business.'' as DESCRIPTION,
         1 as RANK, 288 as ICON, ''Balance due: $'' || printf(''%.2f'', sum(BALANCE)) as CLIPBOARD_TEXT, ''Copy the balance'' as CLIPBOARD_DESCRIPTION
  from Subscriptions where ID = {id} having sum(BALANCE) > 0'),
('DoNotCall', 'Do not call (TaskCentre action: a letter instead)', 'SQL', 1, '',
 'select ''Do not call'' as KEYWORD, ''This person asked not to be called. Write instead.'' as DESCRIPTION, 3 as RANK, 80 as ICON,
         ''TaskCentre'' as ACTION_TYPE, ''PROD;12;LETTER;Do not call'' as ACTION_TEXT, ''Queue a letter to the member'' as ACTION_DESCRIPTION
  from Name where ID = {id} and DO_NOT_CALL = 1'),
('Complaint', 'Complaint in the last 90 days (SQL action: a note)', 'SQL', 1, '',
 'select ''Recent complaint'' as KEYWORD, ''Complaint of '' || TRANSACTION_DATE || '': '' || DESCRIPTION as DESCRIPTION, 2 as RANK, 72 as ICON,
         ''SQL'' as ACTION_TYPE, ''Note that the complaint was followed up'' as ACTION_DESCRIPTION,
         ''insert into Note (ID, NOTE_DATE, NOTE) values (''''{'' || ''ID}'''', date(''''now''''), ''''Complaint followed up'''')'' as ACTION_TEXT
  from Activity where ID = {id} and ACTIVITY_TYPE = ''COMPLAINT'' and TRANSACTION_DATE >= date(''now'', ''-90 days'')'),
('Renewal', 'Membership ends within 30 days (launch action: the renewal page)', 'SQL', 1, '',
 'select ''Renewal due'' as KEYWORD, ''Membership ends on '' || PAID_THRU || ''. Offer the renewal.'' as DESCRIPTION, 4 as RANK, 166 as ICON,
         ''Renewal'' as TITLE_TEXT, ''Launch'' as ACTION_TYPE, ''Open the renewal page'' as ACTION_DESCRIPTION,
         ''xdg-open https://example.org/members/renew?id={'' || ''ID}'' as ACTION_TEXT
  from Name where ID = {id} and PAID_THRU between date(''now'') and date(''now'', ''+30 days'')'),
('BadAddress', 'Mail comes back', 'SQL', 1, '',
 'select ''Bad address'' as KEYWORD, ''Mail to this address has been returned. Confirm the address.'' as DESCRIPTION, 4 as RANK, 211 as ICON
  from Name where ID = {id} and BAD_ADDRESS = 1'),
('VIP', 'VIP members', 'SQL', 1, '',
 'select ''VIP'' as KEYWORD, ''A VIP member: handle with care and offer the VIP line.'' as DESCRIPTION, 5 as RANK, 190 as ICON
  from Name where ID = {id} and MEMBER_TYPE = ''VIP'''),
('MajorDonor', 'Gifts over $1000 this year', 'SQLSilent', 1, '',
 'select ''Major donor'' as KEYWORD, ''Gave $'' || printf(''%.2f'', sum(AMOUNT)) || '' in the last twelve months.'' as DESCRIPTION, 8 as RANK, 197 as ICON
  from Activity where ID = {id} and ACTIVITY_TYPE = ''GIFT'' and TRANSACTION_DATE >= date(''now'', ''-1 year'') having sum(AMOUNT) > 1000'),
('Board', 'Committee positions', 'SQL', 1, '',
 'select ''Board: '' || POSITION as KEYWORD, POSITION || '' of the '' || COMMITTEE || ''.'' as DESCRIPTION, 10 as RANK, 30 as ICON
  from Committee where ID = {id}'),
('Volunteer', 'Volunteers (written to the output table)', 'SQL', 1, '',
 'insert tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Icon, Keyword, Description)
  select @@spid, {id}, 12, 18, ''Volunteer'', ''Volunteered on '' || TRANSACTION_DATE || '': '' || DESCRIPTION
  from Activity where ID = {id} and ACTIVITY_TYPE = ''VOLUNTEER'''),
('Events', 'Upcoming registrations', 'SQL', 1, '',
 'select ''Event: '' || DESCRIPTION as KEYWORD, ''Registered for '' || DESCRIPTION || '' on '' || TRANSACTION_DATE || ''.'' as DESCRIPTION, 15 as RANK, 151 as ICON
  from Activity where ID = {id} and ACTIVITY_TYPE = ''MEETING'' and TRANSACTION_DATE >= date(''now'') order by TRANSACTION_DATE'),
('Birthday', 'Birthday this month', 'SQL', 1, '',
 'select ''Birthday'' as KEYWORD, ''Birthday on '' || strftime(''%d %m'', BIRTH_DATE) || ''. Wish them well.'' as DESCRIPTION, 20 as RANK, 154 as ICON
  from Name where ID = {id} and strftime(''%m'', BIRTH_DATE) = strftime(''%m'', ''now'')'),
('NewMember', 'Members in their first year', 'SQL', 1, '',
 'select ''New member'' as KEYWORD, ''Joined on '' || JOIN_DATE || ''. Mention the welcome pack.'' as DESCRIPTION, 25 as RANK, 195 as ICON
  from Name where ID = {id} and JOIN_DATE >= date(''now'', ''-1 year'')'),
('NoEmail', 'No e-mail address', 'SQL', 1, '',
 'select ''No e-mail'' as KEYWORD, ''No e-mail address on file. Ask for one.'' as DESCRIPTION, 30 as RANK, 94 as ICON
  from Name where ID = {id} and coalesce(EMAIL, '''') = '''''),
('Notes', 'Notes on the record', 'SQL', 1, '',
 'select ''Note: '' || NOTE as KEYWORD, ''Noted on '' || NOTE_DATE || '': '' || NOTE as DESCRIPTION, 35 as RANK, 79 as ICON
  from Note where ID = {id}'),
('CaseRef', 'Open case: its reference copied at once (AUTO_CLIPBOARD)', 'SQL', 1, '',
 'select ''Case '' || CASE_REF as KEYWORD, ''Open case '' || CASE_REF || '' since '' || OPENED || ''.'' as DESCRIPTION, 6 as RANK, 66 as ICON,
         CASE_REF as CLIPBOARD_TEXT, ''Copy the case reference'' as CLIPBOARD_DESCRIPTION, 1 as AUTO_CLIPBOARD
  from Case_File where ID = {id} order by OPENED'),
('LegalHold', 'Legal hold: the details pop up (AUTO_POPUP)', 'SQL', 1, '',
 'select ''Legal hold'' as KEYWORD, ''Case '' || CASE_REF || '' is with the lawyers.'' || char(13) || ''Say nothing about it; pass any question to Legal.'' as DESCRIPTION,
         1 as RANK, 211 as ICON, ''Legal hold'' as TITLE_TEXT, 1 as AUTO_POPUP
  from Case_File where ID = {id} and KIND = ''LEGAL'''),
('SeenStamp', 'Open case: stamped as seen each time (AUTO_ACTION)', 'SQL', 1, '',
 'select ''Case seen'' as KEYWORD, ''Case last seen: '' || coalesce(max(LAST_SEEN), ''never'') || ''.'' as DESCRIPTION, 7 as RANK, 18 as ICON,
         ''SQL'' as ACTION_TYPE, ''Stamp the cases as seen'' as ACTION_DESCRIPTION, 1 as AUTO_ACTION,
         ''update Case_File set LAST_SEEN = datetime(''''now'''') where ID = ''''{'' || ''ID}'''''' as ACTION_TEXT
  from Case_File where ID = {id} having count(*) > 0'),
('FraudWatch', 'Fraud watch: a beep (PLAY_SOUND)', 'SQL', 1, '',
 'select ''Fraud watch'' as KEYWORD, ''Check the caller: security questions first.'' as DESCRIPTION, 2 as RANK, 72 as ICON, 1 as PLAY_SOUND
  from Case_File where ID = {id} and KIND = ''FRAUD'''),
('WebOnly', 'A rule of the web group, never run by the panel', 'SQL', 1, 'web',
 'select ''Web only'' as KEYWORD, ''d'' as DESCRIPTION'),
('Old', 'A switched-off rule', 'SQL', 0, '',
 'select ''Switched off'' as KEYWORD, ''d'' as DESCRIPTION');
