#pragma once

#include "data/SqlValue.h"
#include "data/SqliteStatement.h"
#include "data/TsqlDialect.h"

#include <QString>

struct sqlite3;

// The procedures of an embedded database as SQL Server gives its own: those
// stored in the file (the table qav_procedures, a parameter list and a body
// each), sp_server_info, and the catalogue sysobjects that lists tables and
// procedures.
namespace qav::sqlite {

// A stored procedure ready to run: its body, and its arguments bound to its
// parameters.
struct ProcedureCall
{
    QString body;
    SqliteBindings bindings;
};

// The call that `command` makes from a text run at nesting `level` (0 for a
// caller's own text), the variables of the caller resolved from
// `callerBindings`. Throws SQL Server's errors: a procedure that does not
// exist, too many arguments, a parameter it does not have, a variable the
// caller lacks, procedures nested too deep.
ProcedureCall procedureCall(sqlite3 *db, const tsql::Command &command, const SqliteBindings &callerBindings, int level);

// Whether `command` calls sp_server_info, which no database file holds.
bool callsServerInformation(const tsql::Command &command);
// SQL Server's sp_server_info, as far as the system asks it: attribute 1, the
// name of the database system.
SqlResult serverInformation(const tsql::Command &command, const SqliteBindings &callerBindings);

// Makes the connection's view sysobjects fit the file: `shape` is what the
// view was made for (-1 none yet, 0 tables only, 1 with procedures); returns
// what it is made for now.
int refreshSysobjects(sqlite3 *db, int shape);

} // namespace qav::sqlite
