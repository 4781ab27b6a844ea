#pragma once

struct sqlite3;

// The T-SQL functions that alert rules written for SQL Server use and SQLite
// lacks, so that such a rule runs on the embedded database as written:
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
// A NULL argument gives NULL (concat: empty text). Invalid input fails the
// statement with SQL Server's message.
namespace qav::tsql {

// Adds the functions to one connection; false when SQLite refused one (the
// connection's error says why).
bool registerRuleFunctions(sqlite3 *db);

} // namespace qav::tsql
