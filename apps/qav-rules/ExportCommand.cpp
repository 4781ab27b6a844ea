/*
 * Reads the rule table of one database and writes it out as JSON or as a T-SQL script, to a new
 * file or to stdout. The output is built in memory first, so a failed read leaves no file behind.
 * It ends with the exit statuses shared by the commands of Command.h.
 */
#include "qav-rules/ExportCommand.h"

#include "qav-rules/tools/RuleTransfer.h"

namespace qavrules {

QString ExportCommand::description() const
{
    return QStringLiteral(
        "qav-rules export [--group G] [--sql] [FILE]: writes the rules (every column of the rule table, with a "
        "format version) as JSON to FILE (a new file) or to stdout; --sql writes a T-SQL script of the same rules "
        "instead, which updates the rule of the same name and group or adds it, in one transaction.\n"
        "Exit status: 0 written, 1 the database could not be opened or read, 2 usage error.");
}

void ExportCommand::addOptions(QCommandLineParser &parser)
{
    addConnectionOptions(parser);
    parser.addOptions({
        {QStringLiteral("group"), QStringLiteral("Only the rules of this rule group (\"\" for the desktop's)."),
         QStringLiteral("G")},
        {QStringLiteral("sql"), QStringLiteral("Write a T-SQL script instead of JSON.")},
    });
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to write (stdout without it)."),
                                 QStringLiteral("[FILE]"));
}

int ExportCommand::run(const QCommandLineParser &parser)
{
    qav::ConnectionTarget database = target(parser);
    if (database.server.isEmpty() || parser.positionalArguments().size() > 1)
        return fail(UsageError, QStringLiteral("export takes --server and at most one FILE (see export --help)"));
    // value(0) gives an empty string when no FILE was named, which further down means stdout.
    const QString path = parser.positionalArguments().value(0);
    CollectingPlatform platform;
    qav::modSubroutines db(platform);
    // Asked for only after the usage check, so a wrong command line never leads to a password
    // prompt.
    database.password = password(database.server);
    if (!openQuietly(db, platform, database))
        return databaseFailed(platform);
    // Unset and empty differ: without --group the rules of every group are read, while --group ""
    // asks for the group whose name is empty.
    std::optional<QString> group;
    if (parser.isSet(QStringLiteral("group")))
        group = parser.value(QStringLiteral("group"));
    RuleTable table;
    // readRuleTable() reports a failed query by throwing, so the table is declared outside the
    // block and used only after it has been filled.
    try {
        table = readRuleTable(db.connection(), group);
    } catch (const qav::Error &error) {
        return fail(DatabaseFailed, QStringLiteral("the rules could not be read: ") + error.description());
    }
    const QByteArray bytes = parser.isSet(QStringLiteral("sql")) ? exportSql(table).toUtf8() : exportJson(table);
    QString error;
    // A file that exists already or cannot be written ends with 2, like a usage error, since 1 is
    // kept for the database.
    if (path.isEmpty())
        printTo(stdout, QString::fromUtf8(bytes));
    else if (!writeNewFile(path, bytes, &error))
        return fail(UsageError, error);
    return Success;
}

} // namespace qavrules
