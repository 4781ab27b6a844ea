#pragma once

struct sqlite3;

// The functions that the system's statements and alert rules written for SQL
// Server use and SQLite lacks, so that they run on the embedded database as
// written:
//   getdate()                    the local time, as 'yyyy-MM-dd HH:mm:ss'
//   isnull(a, b)                 a, or b where a is NULL (the rewriting spells
//                                it "[isnull]", see TsqlDialect.h)
//   len(s)                       the characters of s without trailing blanks
//   @@identity, @@spid           the connection's last inserted row and its
//                                session number (spelled "[@@spid]()")
//   concat(a, b, ...)            the texts joined, NULL counted as empty text
//   format(value, 'N2')          a number with separators (N), without (F), an
//                                integer zero-padded (D); a date with a .NET
//                                pattern ('d MMM yyyy', 'yyyy-MM-dd HH:mm') or
//                                'd' / 'D'. An unknown format gives NULL, as on
//                                SQL Server; names and separators are en-US.
//   year(d), month(d), day(d)    the parts of a date (a number counts days
//                                from 1900-01-01)
//   datefromparts(y, m, d)       the date, as 'yyyy-MM-dd' (how the embedded
//                                database keeps dates)
//   dateadd(part, n, d)          d with n years, quarters, months, days,
//                                weeks, hours, minutes, seconds or
//                                milliseconds added (SQL Server's names of the
//                                part and their abbreviations: yy, mm, dd, ...;
//                                the T-SQL layer hands the bare word over as
//                                text); a date without a time of day stays one
//                                for whole days and more
// A NULL argument gives NULL (concat: empty text). Invalid input fails the
// statement with SQL Server's message.
namespace qav::tsql {

// Adds the functions to one connection, @@spid reading the connection's
// session number at `sessionId` whenever it is called; false when SQLite
// refused one (the connection's error says why).
bool registerFunctions(sqlite3 *db, const int *sessionId);

} // namespace qav::tsql
