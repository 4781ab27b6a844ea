-- QAV: example of the procedure that computes the panel's fixed text.
-- The panel runs "exec pqav_calculate_fixed_text '<iMIS ID>', '<login>'" and
-- shows the first column of the first row of the first result, so the
-- procedure sets NOCOUNT on and selects exactly one value. Adapt it to what
-- your staff should see beneath the alerts; run it in the iMIS database.

if exists (select * from sysobjects where uid = 1 and type = 'P' and lower(name) = 'pqav_calculate_fixed_text')
    drop procedure dbo.pqav_calculate_fixed_text
go
create procedure dbo.pqav_calculate_fixed_text
    @id varchar(10),
    @login varchar(60)
as
begin
    set nocount on
    select coalesce((select rtrim(FULL_NAME) + ' (' + rtrim(MEMBER_TYPE) + ')' from Name where ID = @id),
                    'ID ' + @id)
end
go

grant execute on dbo.pqav_calculate_fixed_text to public
go
