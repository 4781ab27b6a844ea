/*
 * Looks up procedures in the file's own table and pairs their bodies with bound arguments, answers
 * sp_server_info in code, and keeps a TEMP view that serves as sysobjects. procedureCall runs
 * nothing itself: it checks the nesting level, finds the procedure, binds the arguments and hands
 * body and bindings back to be executed. Arguments that name variables are resolved through the
 * caller's bindings. refreshSysobjects holds no state, so its caller must keep the returned shape
 * and pass it in next time.
 */
#include "data/SqliteProcedures.h"

#include "data/SqliteError.h"

#include <sqlite3.h>

namespace qav::sqlite {

namespace {

// Procedures calling procedures: SQL Server's limit.
constexpr int MaxNestingLevel = 32;

// A procedure of the database as qav_procedures holds it.
struct StoredProcedure
{
    QString parameters;
    QString body;
};

StoredProcedure findProcedure(sqlite3 *db, const QString &name)
{
    SqliteStatement lookup;
    // A database without the procedure table has no procedures at all.
    if (lookup.prepare(db, "select parameters, body from main.qav_procedures where name = ?1 collate nocase", -1)
        == SQLITE_OK) {
        const QByteArray utf8 = name.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `lookup` outlives
        // `utf8`.
        sqlite3_bind_text(lookup.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(lookup.get());
        if (rc == SQLITE_ROW)
            return {columnText(lookup.get(), 0), columnText(lookup.get(), 1)};
        // SQLITE_DONE means that no row has this name and leads to the not-found error below;
        // other codes are reported in SQLite's own words.
        if (rc != SQLITE_DONE)
            throw lastError(db);
    }
    throw error(SQLITE_ERROR, QStringLiteral("Could not find stored procedure '%1'.").arg(name));
}

// The value of a procedure's argument, a variable of the calling procedure
// resolved.
SqlValue argumentValue(const tsql::ExecArgument &argument, const SqliteBindings &callerBindings)
{
    if (argument.variable.isEmpty())
        return argument.value;
    const SqlValue *value = findBinding(callerBindings, argument.variable);
    if (!value)
        throw error(SQLITE_ERROR, QStringLiteral("Must declare the scalar variable \"%1\".").arg(argument.variable));
    return *value;
}

// The procedure's arguments bound to its parameters, by position or by name;
// those given as DEFAULT are left out.
SqliteBindings bindArguments(const tsql::Command &command, const QString &parameterList,
                             const SqliteBindings &callerBindings)
{
    const QStringList parameters = tsql::parseParameterList(parameterList);
    SqliteBindings bindings;
    for (qsizetype i = 0; i < command.arguments.size(); ++i) {
        // Position is the index among all arguments, named ones included. With parameters a and b,
        // a call giving 1 and then b = 2 binds 1 to a by index 0 and 2 to b by name.
        const tsql::ExecArgument &argument = command.arguments[i];
        QString parameter;
        if (argument.parameter.isEmpty()) {
            // Two parameters have the indexes 0 and 1, so a third positional argument, at i = 2,
            // fails here.
            if (i >= parameters.size())
                throw error(SQLITE_ERROR, QStringLiteral("Procedure or function %1 has too many arguments specified.")
                                              .arg(command.procedure));
            parameter = parameters[i];
        } else {
            // The spelling of the parameter list is kept, not the caller's, so the binding carries
            // the name as the procedure declares it.
            for (const QString &p : parameters) {
                if (p.compare(argument.parameter, Qt::CaseInsensitive) == 0)
                    parameter = p;
            }
            if (parameter.isEmpty())
                throw error(SQLITE_ERROR, QStringLiteral("%1 is not a parameter for procedure %2.")
                                              .arg(argument.parameter, command.procedure));
        }
        // A DEFAULT argument still has to pass the checks above, but its parameter stays unbound,
        // just like one that the call omits.
        if (!argument.isDefault)
            bindings.append({parameter, argumentValue(argument, callerBindings)});
    }
    return bindings;
}

} // namespace

ProcedureCall procedureCall(sqlite3 *db, const tsql::Command &command, const SqliteBindings &callerBindings, int level)
{
    // Levels 0 to 31 pass and 32 throws. The check comes before the lookup, so recursion that goes
    // too deep ends without touching the database again.
    if (level >= MaxNestingLevel)
        throw error(SQLITE_ERROR,
                    QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded "
                                   "(limit %1).")
                        .arg(MaxNestingLevel));
    const StoredProcedure procedure = findProcedure(db, command.procedure);
    return {procedure.body, bindArguments(command, procedure.parameters, callerBindings)};
}

bool callsServerInformation(const tsql::Command &command)
{
    return command.procedure.compare(u"sp_server_info", Qt::CaseInsensitive) == 0;
}

SqlResult serverInformation(const tsql::Command &command, const SqliteBindings &callerBindings)
{
    if (command.arguments.size() > 1)
        throw error(SQLITE_ERROR,
                    QStringLiteral("Procedure or function sp_server_info has too many arguments specified."));
    QList<QList<SqlValue>> rows;
    // No argument, DEFAULT and NULL all ask for every attribute. The order matters: first() may be
    // called only once the list is known not to be empty.
    const bool all = command.arguments.isEmpty() || command.arguments.first().isDefault
                     || argumentValue(command.arguments.first(), callerBindings).isNull();
    // A value other than 1 is no error: it gives the three columns without a row.
    if (all || argumentValue(command.arguments.first(), callerBindings).toDisplayText().trimmed() == u"1")
        rows.append({SqlValue::integer(1), SqlValue::text(QStringLiteral("DBMS_NAME")),
                     SqlValue::text(QStringLiteral("SQLite"))});
    return SqlResult::rowSet(
        {QStringLiteral("attribute_id"), QStringLiteral("attribute_name"), QStringLiteral("attribute_value")},
        std::move(rows));
}

int refreshSysobjects(sqlite3 *db, int shape)
{
    // SQL Server's catalogue, as far as the system reads it: tables, and the
    // procedures of qav_procedures. A TEMP view belongs to this connection
    // only; it is made again when qav_procedures comes or goes.
    int wanted = 0;
    {
        SqliteStatement count;
        if (count.prepare(db,
                          "select count(*) from main.sqlite_master where type = 'table' "
                          "and name = 'qav_procedures' collate nocase",
                          -1)
                != SQLITE_OK
            || sqlite3_step(count.get()) != SQLITE_ROW)
            throw lastError(db);
        // count(*) yields a row even when nothing matches, so a missing table gives 0 here and not
        // an error.
        wanted = sqlite3_column_int(count.get(), 0) > 0 ? 1 : 0;
    }
    // A shape of -1 equals neither 0 nor 1, so the first call builds the view.
    if (wanted == shape)
        return shape;

    // The old view can still exist when the shape is -1, since a rollback resets the shape, hence
    // "if exists". The escaped underscore is literal: sqlite_sequence is hidden, while a table
    // named sqliteX stays listed.
    QByteArray sql = "drop view if exists temp.sysobjects;"
                     "create temp view sysobjects (id, uid, type, name) as "
                     "select rootpage, 1, 'U' collate nocase, name collate nocase from main.sqlite_master "
                     "where type = 'table' and name not like 'sqlite\\_%' escape '\\'";
    // The offset keeps procedure ids away from the root page numbers that serve as table ids:
    // rowid 3 becomes 1000000003.
    if (wanted == 1)
        sql += " union all select 1000000000 + rowid, 1, 'P', name from main.qav_procedures";
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw lastError(db);
    return wanted;
}

} // namespace qav::sqlite
