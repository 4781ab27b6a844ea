-- QAV: database objects for Microsoft SQL Server.
-- Run in the iMIS database as the database owner, for example:
--     sqlcmd -S <server> -d <iMIS database> -i QAV_install.sql
-- Safe to run more than once: objects that exist are kept, missing columns
-- are added, and the procedure pqav_WriteSystemParams is replaced.
-- The procedure pqav_calculate_fixed_text belongs to each installation; see
-- QAV_fixed_text.sql for an example.

set nocount on
go

-- The alert rules. Column order matters: the editor reads rows with "select *".
if not exists (select * from sysobjects where uid = 1 and type = 'U' and lower(name) = 'tqav_alertdefinitions')
begin
    create table dbo.tqav_AlertDefinitions (
        SEQN int identity(1, 1) not null constraint PK_tqav_AlertDefinitions primary key,
        CRITERIA varchar(7000) null constraint DF_tqav_AlertDefinitions_CRITERIA default (''),
        ENABLED bit null constraint DF_tqav_AlertDefinitions_ENABLED default (1),
        DESCRIPTION varchar(255) null constraint DF_tqav_AlertDefinitions_DESCRIPTION default (''),
        ALERT_TYPE varchar(20) null constraint DF_tqav_AlertDefinitions_ALERT_TYPE default ('SQL'),
        ALERT_ID varchar(20) null constraint DF_tqav_AlertDefinitions_ALERT_ID default (''),
        RuleGroup varchar(20) null constraint DF_tqav_AlertDefinitions_RuleGroup default ('')
    )
end
go

if col_length('dbo.tqav_AlertDefinitions', 'ALERT_ID') is null
    alter table dbo.tqav_AlertDefinitions add ALERT_ID varchar(20) null
        constraint DF_tqav_AlertDefinitions_ALERT_ID default ('') with values
go
if col_length('dbo.tqav_AlertDefinitions', 'RuleGroup') is null
    alter table dbo.tqav_AlertDefinitions add RuleGroup varchar(20) null
        constraint DF_tqav_AlertDefinitions_RuleGroup default ('') with values
go

-- The alerts that rules write for their own connection (OWNER_SPID = @@spid).
if not exists (select * from sysobjects where uid = 1 and type = 'U' and lower(name) = 'tqav_alertoutput')
begin
    create table dbo.tqav_AlertOutput (
        OWNER_SPID int not null,
        EVENT_TYPE varchar(20) not null constraint DF_tqav_AlertOutput_EVENT_TYPE default ('ID'),
        KEY_VALUE varchar(60) not null constraint DF_tqav_AlertOutput_KEY_VALUE default (''),
        Rank smallint not null constraint DF_tqav_AlertOutput_Rank default (0),
        Icon smallint not null constraint DF_tqav_AlertOutput_Icon default (0),
        Keyword varchar(100) not null constraint DF_tqav_AlertOutput_Keyword default (''),
        Description varchar(4000) not null constraint DF_tqav_AlertOutput_Description default (''),
        TOOLTIP_TEXT varchar(255) not null constraint DF_tqav_AlertOutput_TOOLTIP_TEXT default (''),
        TITLE_TEXT varchar(255) not null constraint DF_tqav_AlertOutput_TITLE_TEXT default (''),
        CLIPBOARD_TEXT varchar(4000) null,
        CLIPBOARD_DESCRIPTION varchar(255) not null constraint DF_tqav_AlertOutput_CLIPBOARD_DESCRIPTION default (''),
        ACTION_TEXT varchar(4000) not null constraint DF_tqav_AlertOutput_ACTION_TEXT default (''),
        ACTION_DESCRIPTION varchar(255) not null constraint DF_tqav_AlertOutput_ACTION_DESCRIPTION default (''),
        ACTION_TYPE varchar(20) not null constraint DF_tqav_AlertOutput_ACTION_TYPE default (''),
        LOG_TEXT varchar(4000) not null constraint DF_tqav_AlertOutput_LOG_TEXT default (''),
        PLAY_SOUND bit not null constraint DF_tqav_AlertOutput_PLAY_SOUND default (0),
        AUTO_POPUP bit not null constraint DF_tqav_AlertOutput_AUTO_POPUP default (0),
        AUTO_CLIPBOARD bit not null constraint DF_tqav_AlertOutput_AUTO_CLIPBOARD default (0),
        AUTO_ACTION bit not null constraint DF_tqav_AlertOutput_AUTO_ACTION default (0)
    )
    create index IX_tqav_AlertOutput_OWNER_SPID on dbo.tqav_AlertOutput (OWNER_SPID)
end
go

-- Stores one system parameter, inserting its row when there is none.
if exists (select * from sysobjects where uid = 1 and type = 'P' and lower(name) = 'pqav_writesystemparams')
    drop procedure dbo.pqav_WriteSystemParams
go
create procedure dbo.pqav_WriteSystemParams
    @name varchar(100),
    @value varchar(255)
as
begin
    set nocount on
    update System_Params set ShortValue = @value where ParameterName = @name
    if @@rowcount = 0
        insert System_Params (ParameterName, ShortValue) values (@name, @value)
end
go

grant execute on dbo.pqav_WriteSystemParams to public
grant select, insert, update, delete on dbo.tqav_AlertOutput to public
grant select, update on dbo.tqav_AlertDefinitions to public
go
