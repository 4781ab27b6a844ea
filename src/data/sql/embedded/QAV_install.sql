-- QAV objects for the embedded (SQLite) database, and the iMIS host tables that
-- QAV reads where the database has none. Safe to run more than once.
--
-- Text columns compare without regard to letter case, as SQL Server's default
-- collation does. Procedures are rows of qav_procedures: their parameters, in
-- order, and their body, which the database layer runs for "exec <name> ...".

create table if not exists qav_procedures (
    name varchar(128) not null collate nocase primary key,
    parameters varchar(1000) not null default '',
    body text not null
);

-- iMIS host tables
create table if not exists System_Params (
    ParameterName varchar(100) not null collate nocase,
    ShortValue varchar(255) collate nocase
);
create index if not exists ix_System_Params_ParameterName on System_Params (ParameterName);

create table if not exists Gen_Tables (
    TABLE_NAME varchar(30) not null collate nocase,
    CODE varchar(60) not null collate nocase,
    SUBSTITUTE varchar(255) collate nocase,
    DESCRIPTION varchar(255) collate nocase
);

create table if not exists Users (
    UserId varchar(60) not null collate nocase primary key,
    AccessKeywords varchar(255) collate nocase
);

-- The alert rules
create table if not exists tqav_AlertDefinitions (
    SEQN integer primary key autoincrement,
    CRITERIA varchar(7000) collate nocase default '',
    ENABLED bit default 1,
    DESCRIPTION varchar(255) collate nocase default '',
    ALERT_TYPE varchar(20) collate nocase default 'SQL',
    ALERT_ID varchar(20) collate nocase default '',
    RuleGroup varchar(20) collate nocase default ''
);

-- The alerts that the rules of one connection (OWNER_SPID = @@spid) wrote
create table if not exists tqav_AlertOutput (
    OWNER_SPID integer not null,
    EVENT_TYPE varchar(20) collate nocase default 'ID',
    KEY_VALUE varchar(60) collate nocase default '',
    Rank smallint default 0,
    Icon smallint default 0,
    Keyword varchar(100) collate nocase default '',
    Description varchar(4000) collate nocase default '',
    TOOLTIP_TEXT varchar(255) collate nocase default '',
    TITLE_TEXT varchar(255) collate nocase default '',
    CLIPBOARD_TEXT varchar(4000) collate nocase,
    CLIPBOARD_DESCRIPTION varchar(255) collate nocase default '',
    ACTION_TEXT varchar(4000) collate nocase default '',
    ACTION_DESCRIPTION varchar(255) collate nocase default '',
    ACTION_TYPE varchar(20) collate nocase default '',
    LOG_TEXT varchar(4000) collate nocase default '',
    PLAY_SOUND bit default 0,
    AUTO_POPUP bit default 0,
    AUTO_CLIPBOARD bit default 0,
    AUTO_ACTION bit default 0
);
create index if not exists ix_tqav_AlertOutput_OWNER_SPID on tqav_AlertOutput (OWNER_SPID);

-- Stores one system parameter, inserting its row when there is none.
insert or replace into qav_procedures (name, parameters, body) values (
    'pqav_WriteSystemParams', '@name, @value',
    'set nocount on;
     update System_Params set ShortValue = @value where ParameterName = @name;
     insert into System_Params (ParameterName, ShortValue)
         select @name, @value where not exists (select 1 from System_Params where ParameterName = @name);');
