-- The stand-in iMIS data of the demo database.
insert into System_Params (ParameterName, ShortValue) values ('System_Control.Version', '20.2.66');
insert into System_Params (ParameterName, ShortValue) values ('System_Control.Checksum', 'DEMO-0001');
insert into System_Params (ParameterName, ShortValue) values ('ZOLT.QAV.Imis_Version', '20.2.66');
insert into System_Params (ParameterName, ShortValue) values ('ZOLT.QAV.Imis_Checksum', 'DEMO-0001');
insert into Users (UserId, AccessKeywords) values ('MANAGER', 'QAVEdit,SysAdmin');
