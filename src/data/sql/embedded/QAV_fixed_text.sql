-- Example of the procedure that computes the panel's fixed text for an iMIS ID
-- and the current login: its first result is one row whose first column is the
-- text. Each installation writes its own (the demo database has one that
-- names the person behind the record).
insert or replace into qav_procedures (name, parameters, body) values (
    'pqav_calculate_fixed_text', '@id, @login',
    'select ''Record '' || @id || '' viewed by '' || @login');
