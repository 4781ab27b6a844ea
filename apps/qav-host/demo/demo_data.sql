-- The stand-in iMIS data of the demo database: a few records, their dues,
-- activities and gifts, and alert rules that a site might write for them.
-- Dates are relative to the day the database is made. The tables and their
-- rows are made by SQLite itself (the embedded database's own spelling); the
-- fixed text and the rules are T-SQL.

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
-- More people and organisations, so that the desktop host has a list worth
-- searching; most have an alert or two, some none.
insert into Name values
    ('1004', 'Aisha Khan', 'REG', date('now', '+15 days'), date('now', '-3 years'), '1988-03-12', 'aisha@example.org', 0, 0, '+1 555 0103'),
    ('1005', 'Bernard Lefevre', 'STU', date('now', '+120 days'), date('now', '-100 days'), '2001-11-30', '', 0, 0, '+1 555 0104'),
    ('1006', 'Chen Wei', 'REG', date('now', '+400 days'), date('now', '-12 years'), '1959-06-21', 'chen.wei@example.org', 1, 0, '+1 555 0105'),
    ('1007', 'Dolores Ortega', 'VIP', date('now', '+500 days'), date('now', '-20 years'), '1949-09-09', 'dortega@example.org', 0, 0, '+1 555 0106'),
    ('1008', 'Emeka Obi', 'REG', date('now', '-10 days'), date('now', '-2 years'), '1990-12-01', 'emeka@example.org', 0, 1, '+1 555 0107'),
    ('1009', 'Fiona MacLeod', 'RET', date('now', '+60 days'), date('now', '-30 years'), '1944-04-18', 'fiona@example.org', 0, 0, '+1 555 0108'),
    ('1010', 'Gustavo Pereira', 'REG', date('now', '+25 days'), date('now', '-5 years'), '1979-08-08', 'gustavo@example.org', 0, 0, '+1 555 0109'),
    ('1011', 'Hana Sato', 'STU', date('now', '+200 days'), date('now', '-30 days'), '2003-01-27', 'hana@example.org', 0, 0, '+1 555 0110'),
    ('1012', 'Ivan Petrov', 'REG', date('now', '+90 days'), date('now', '-7 years'), '1972-10-14', '', 0, 0, '+1 555 0111'),
    ('1013', 'Julia O''Neill', 'VIP', date('now', '+5 days'), date('now', '-15 years'), '1968-02-02', 'julia@example.org', 0, 0, '+1 555 0112'),
    ('1014', 'Kwame Mensah', 'REG', date('now', '+250 days'), date('now', '-4 years'), '1985-07-19', 'kwame@example.org', 0, 0, '+1 555 0113'),
    ('1015', 'Lena Fischer', 'REG', date('now', '+330 days'), date('now', '-8 years'), '1977-05-05', 'lena@example.org', 0, 0, '+1 555 0114'),
    ('1016', 'Mateo Rossi', 'STU', date('now', '+10 days'), date('now', '-300 days'), '2000-09-23', 'mateo@example.org', 0, 0, '+1 555 0115'),
    ('1017', 'Nadia Haddad', 'REG', date('now', '+180 days'), date('now', '-6 years'), '1983-12-24', 'nadia@example.org', 1, 0, '+1 555 0116'),
    ('1018', 'Oskar Nilsson', 'RET', date('now', '+365 days'), date('now', '-40 years'), '1938-03-03', '', 0, 0, '+1 555 0117'),
    ('1019', 'Priya Raman', 'REG', date('now', '+45 days'), date('now', '-1 year', '+20 days'), '1993-06-16', 'priya@example.org', 0, 0, '+1 555 0118'),
    ('2001', 'Acme Dental Group', 'CORP', date('now', '+28 days'), date('now', '-10 years'), null, 'office@acme-dental.example', 0, 0, '+1 555 0200'),
    ('2002', 'Bayside Community Clinic', 'ORG', date('now', '+150 days'), date('now', '-6 years'), null, 'info@bayside.example', 0, 0, '+1 555 0201'),
    ('2003', 'Cedar Valley Hospital', 'CORP', date('now', '+400 days'), date('now', '-25 years'), null, 'members@cedarvalley.example', 0, 1, '+1 555 0202'),
    ('2004', 'Delta Health Partners', 'ORG', date('now', '-30 days'), date('now', '-3 years'), null, '', 0, 0, '+1 555 0203'),
    ('2005', 'Evergreen Nursing Association', 'ORG', date('now', '+220 days'), date('now', '-12 years'), null, 'contact@evergreen.example', 1, 0, '+1 555 0204'),
    ('2006', 'Foothill Pharmacy Co-op', 'CORP', date('now', '+70 days'), date('now', '-2 years'), null, 'coop@foothill.example', 0, 0, '+1 555 0205'),
    ('2007', 'Granite State Physicians', 'ORG', date('now', '+18 days'), date('now', '-9 years'), null, 'gsp@example.org', 0, 0, '+1 555 0206'),
    ('2008', 'Harbor Light Foundation', 'ORG', date('now', '+600 days'), date('now', '-18 years'), null, 'give@harborlight.example', 0, 0, '+1 555 0207'),
    ('2009', 'Ironwood Medical Supplies', 'CORP', date('now', '+110 days'), date('now', '-150 days'), null, 'sales@ironwood.example', 0, 0, '+1 555 0208'),
    ('2010', 'Juniper Research Institute', 'ORG', date('now', '+300 days'), date('now', '-14 years'), null, 'office@juniper.example', 0, 0, '+1 555 0209');
insert into Subscriptions values
    ('1004', 'DUES', 80), ('1008', 'DUES', 95), ('1010', 'JOURNAL', 24.50), ('1013', 'DUES', 0),
    ('2001', 'DUES', 1200), ('2004', 'DUES', 640), ('2006', 'JOURNAL', 0);
insert into Activity values
    ('1004', 'MEETING', date('now', '+12 days'), 'Annual Conference', 0),
    ('1006', 'COMPLAINT', date('now', '-30 days'), 'Billed twice for dues', 0),
    ('1007', 'GIFT', date('now', '-60 days'), 'Capital campaign', 5000),
    ('1007', 'MEETING', date('now', '+12 days'), 'Annual Conference', 0),
    ('1009', 'VOLUNTEER', date('now', '-20 days'), 'Mentoring programme', 0),
    ('1013', 'GIFT', date('now', '-100 days'), 'Scholarship fund', 2500),
    ('1015', 'COMPLAINT', date('now', '-200 days'), 'Website login trouble', 0),
    ('1017', 'MEETING', date('now', '+45 days'), 'Leadership Workshop', 0),
    ('2002', 'VOLUNTEER', date('now', '-3 days'), 'Health fair booth', 0),
    ('2003', 'GIFT', date('now', '-20 days'), 'Corporate sponsorship', 10000),
    ('2005', 'COMPLAINT', date('now', '-5 days'), 'Missing certificates', 0),
    ('2007', 'MEETING', date('now', '+12 days'), 'Annual Conference', 0),
    ('2008', 'GIFT', date('now', '-300 days'), 'Annual appeal', 750);
insert into Committee values ('1007', 'Finance Committee', 'Chair'), ('1015', 'Education Committee', 'Member'),
    ('2003', 'Corporate Council', 'Member');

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

-- The fixed text: who the record is. The body, like every rule below, is
-- T-SQL as SQL Server runs it (the embedded database's T-SQL layer runs it as
-- written), so that it can be carried to the iMIS server.
insert or replace into qav_procedures (name, parameters, body) values (
    'pqav_calculate_fixed_text', '@id, @login',
    'select coalesce((select concat(FULL_NAME, '' ('', MEMBER_TYPE, ''), paid through '', format(PAID_THRU, ''yyyy-MM-dd''))
                      from Name where ID = @id), concat(''Unknown record '', @id))');

-- The rules, written as docs/rules.md teaches: concat for joined texts,
-- format for numbers and dates, dateadd and datefromparts for dates
-- ("datefromparts(year(getdate()), month(getdate()), day(getdate()))" is
-- today without the time of day).
insert into tqav_AlertDefinitions (ALERT_ID, DESCRIPTION, ALERT_TYPE, ENABLED, RuleGroup, CRITERIA) values
('Balance', 'Open balance on any subscription', 'SQL', 1, '',
 'select ''Balance due'' as KEYWORD,
        concat(''Open balance of $'', format(sum(BALANCE), ''F2''), char(13), ''Take payment before any other business.'') as DESCRIPTION,
        1 as RANK, 288 as ICON, concat(''Balance due: $'', format(sum(BALANCE), ''F2'')) as CLIPBOARD_TEXT,
        ''Copy the balance'' as CLIPBOARD_DESCRIPTION
   from Subscriptions where ID = {id} having sum(BALANCE) > 0'),
('DoNotCall', 'Do not call (TaskCentre action: a letter instead)', 'SQL', 1, '',
 'select ''Do not call'' as KEYWORD, ''This person asked not to be called. Write instead.'' as DESCRIPTION, 3 as RANK, 80 as ICON,
        ''TaskCentre'' as ACTION_TYPE, ''PROD;12;LETTER;Do not call'' as ACTION_TEXT, ''Queue a letter to the member'' as ACTION_DESCRIPTION
   from Name where ID = {id} and DO_NOT_CALL = 1'),
('Complaint', 'Complaint in the last 90 days (SQL action: a note)', 'SQL', 1, '',
 'select ''Recent complaint'' as KEYWORD,
        concat(''Complaint of '', format(TRANSACTION_DATE, ''yyyy-MM-dd''), '': '', DESCRIPTION) as DESCRIPTION, 2 as RANK, 72 as ICON,
        ''SQL'' as ACTION_TYPE, ''Note that the complaint was followed up'' as ACTION_DESCRIPTION,
        concat(''insert into Note (ID, NOTE_DATE, NOTE) values (''''{'', ''ID}'''', datefromparts(year(getdate()), month(getdate()), day(getdate())), ''''Complaint followed up'''')'') as ACTION_TEXT
   from Activity where ID = {id} and ACTIVITY_TYPE = ''COMPLAINT''
     and TRANSACTION_DATE >= dateadd(day, -90, datefromparts(year(getdate()), month(getdate()), day(getdate())))'),
('Renewal', 'Membership ends within 30 days (launch action: the renewal page)', 'SQL', 1, '',
 'select ''Renewal due'' as KEYWORD, concat(''Membership ends on '', format(PAID_THRU, ''yyyy-MM-dd''), ''. Offer the renewal.'') as DESCRIPTION,
        4 as RANK, 166 as ICON, ''Renewal'' as TITLE_TEXT, ''Launch'' as ACTION_TYPE, ''Open the renewal page'' as ACTION_DESCRIPTION,
        concat(''xdg-open https://example.org/members/renew?id={'', ''ID}'') as ACTION_TEXT
   from Name where ID = {id}
     and PAID_THRU between datefromparts(year(getdate()), month(getdate()), day(getdate())) and dateadd(day, 30, datefromparts(year(getdate()), month(getdate()), day(getdate())))'),
('BadAddress', 'Mail comes back', 'SQL', 1, '',
 'select ''Bad address'' as KEYWORD, ''Mail to this address has been returned. Confirm the address.'' as DESCRIPTION, 4 as RANK, 211 as ICON
   from Name where ID = {id} and BAD_ADDRESS = 1'),
('VIP', 'VIP members', 'SQL', 1, '',
 'select ''VIP'' as KEYWORD, ''A VIP member: handle with care and offer the VIP line.'' as DESCRIPTION, 5 as RANK, 190 as ICON
   from Name where ID = {id} and MEMBER_TYPE = ''VIP'''),
('MajorDonor', 'Gifts over $1000 this year', 'SQLSilent', 1, '',
 'select ''Major donor'' as KEYWORD, concat(''Gave $'', format(sum(AMOUNT), ''F2''), '' in the last twelve months.'') as DESCRIPTION,
        8 as RANK, 197 as ICON
   from Activity where ID = {id} and ACTIVITY_TYPE = ''GIFT''
     and TRANSACTION_DATE >= dateadd(year, -1, datefromparts(year(getdate()), month(getdate()), day(getdate()))) having sum(AMOUNT) > 1000'),
('Board', 'Committee positions', 'SQL', 1, '',
 'select concat(''Board: '', POSITION) as KEYWORD, concat(POSITION, '' of the '', COMMITTEE, ''.'') as DESCRIPTION, 10 as RANK, 30 as ICON
   from Committee where ID = {id}'),
('Volunteer', 'Volunteers (written to the output table)', 'SQL', 1, '',
 'insert tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Icon, Keyword, Description)
   select @@spid, {id}, 12, 18, ''Volunteer'', concat(''Volunteered on '', format(TRANSACTION_DATE, ''yyyy-MM-dd''), '': '', DESCRIPTION)
   from Activity where ID = {id} and ACTIVITY_TYPE = ''VOLUNTEER'''),
('Events', 'Upcoming registrations', 'SQL', 1, '',
 'select concat(''Event: '', DESCRIPTION) as KEYWORD,
        concat(''Registered for '', DESCRIPTION, '' on '', format(TRANSACTION_DATE, ''yyyy-MM-dd''), ''.'') as DESCRIPTION, 15 as RANK, 151 as ICON
   from Activity where ID = {id} and ACTIVITY_TYPE = ''MEETING'' and TRANSACTION_DATE >= datefromparts(year(getdate()), month(getdate()), day(getdate()))
   order by TRANSACTION_DATE'),
('Birthday', 'Birthday this month', 'SQL', 1, '',
 'select ''Birthday'' as KEYWORD, concat(''Birthday on '', format(BIRTH_DATE, ''dd MM''), ''. Wish them well.'') as DESCRIPTION, 20 as RANK, 154 as ICON
   from Name where ID = {id} and month(BIRTH_DATE) = month(getdate())'),
('NewMember', 'Members in their first year', 'SQL', 1, '',
 'select ''New member'' as KEYWORD, concat(''Joined on '', format(JOIN_DATE, ''yyyy-MM-dd''), ''. Mention the welcome pack.'') as DESCRIPTION,
        25 as RANK, 195 as ICON
   from Name where ID = {id} and JOIN_DATE >= dateadd(year, -1, datefromparts(year(getdate()), month(getdate()), day(getdate())))'),
('NoEmail', 'No e-mail address', 'SQL', 1, '',
 'select ''No e-mail'' as KEYWORD, ''No e-mail address on file. Ask for one.'' as DESCRIPTION, 30 as RANK, 94 as ICON
   from Name where ID = {id} and coalesce(EMAIL, '''') = '''''),
('Notes', 'Notes on the record', 'SQL', 1, '',
 'select concat(''Note: '', NOTE) as KEYWORD, concat(''Noted on '', format(NOTE_DATE, ''yyyy-MM-dd''), '': '', NOTE) as DESCRIPTION,
        35 as RANK, 79 as ICON
   from Note where ID = {id}'),
('CaseRef', 'Open case: its reference copied at once (AUTO_CLIPBOARD)', 'SQL', 1, '',
 'select concat(''Case '', CASE_REF) as KEYWORD, concat(''Open case '', CASE_REF, '' since '', format(OPENED, ''yyyy-MM-dd''), ''.'') as DESCRIPTION,
        6 as RANK, 66 as ICON, CASE_REF as CLIPBOARD_TEXT, ''Copy the case reference'' as CLIPBOARD_DESCRIPTION, 1 as AUTO_CLIPBOARD
   from Case_File where ID = {id} order by OPENED'),
('LegalHold', 'Legal hold: the details pop up (AUTO_POPUP)', 'SQL', 1, '',
 'select ''Legal hold'' as KEYWORD,
        concat(''Case '', CASE_REF, '' is with the lawyers.'', char(13), ''Say nothing about it; pass any question to Legal.'') as DESCRIPTION,
        1 as RANK, 211 as ICON, ''Legal hold'' as TITLE_TEXT, 1 as AUTO_POPUP
   from Case_File where ID = {id} and KIND = ''LEGAL'''),
('SeenStamp', 'Open case: stamped as seen each time (AUTO_ACTION)', 'SQL', 1, '',
 'select ''Case seen'' as KEYWORD,
        concat(''Case last seen: '', coalesce(format(max(LAST_SEEN), ''yyyy-MM-dd HH:mm:ss''), ''never''), ''.'') as DESCRIPTION, 7 as RANK, 18 as ICON,
        ''SQL'' as ACTION_TYPE, ''Stamp the cases as seen'' as ACTION_DESCRIPTION, 1 as AUTO_ACTION,
        concat(''update Case_File set LAST_SEEN = getdate() where ID = ''''{'', ''ID}'''''') as ACTION_TEXT
   from Case_File where ID = {id} having count(*) > 0'),
('FraudWatch', 'Fraud watch: a beep (PLAY_SOUND)', 'SQL', 1, '',
 'select ''Fraud watch'' as KEYWORD, ''Check the caller: security questions first.'' as DESCRIPTION, 2 as RANK, 72 as ICON, 1 as PLAY_SOUND
   from Case_File where ID = {id} and KIND = ''FRAUD'''),
('WebOnly', 'A rule of the web group, never run by the panel', 'SQL', 1, 'web',
 'select ''Web only'' as KEYWORD, ''d'' as DESCRIPTION'),
('Old', 'A switched-off rule', 'SQL', 0, '',
 'select ''Switched off'' as KEYWORD, ''d'' as DESCRIPTION');
