-- The demo's change of the rules, checked with qav-rules impact before it
-- goes live (docs/rules.md, "Checking a change before it goes live"): run on
-- a staging copy of the demo database, whose rules are then the change.
-- "VIP" moves up from rank 5 to rank 2; "Bad address" pops up by itself.
update tqav_AlertDefinitions set CRITERIA = replace(CRITERIA, '5 as RANK', '2 as RANK') where ALERT_ID = 'VIP';
update tqav_AlertDefinitions set CRITERIA = 'select 1 as AUTO_POPUP, ' || substr(ltrim(CRITERIA), 8)
    where ALERT_ID = 'BadAddress';
