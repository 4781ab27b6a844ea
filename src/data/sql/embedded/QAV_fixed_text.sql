-- Example of the procedure that computes the panel's fixed text for an iMIS ID
-- and the current login: its first result is one row whose first column is the
-- text. Each installation writes its own; this one names the record and, when
-- the database has the iMIS Name table, the person or company behind it.
insert or replace into qav_procedures (name, parameters, body) values (
    'pqav_calculate_fixed_text', '@id, @login',
    'select coalesce((select FULL_NAME || '' ('' || MEMBER_TYPE || '')'' from Name where ID = @id),
                     ''ID '' || @id)');
