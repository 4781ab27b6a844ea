/*
 * Brings the rules of an exported file into a database, or only shows what that would do. The file
 * is parsed in full before a password is asked for or a connection opened; then the current table
 * is read, a plan is made from the two tables, printed, and applied if nothing forbids it. The dry
 * run follows the same path and leaves it just before the one call that writes, so its output
 * matches that of a real import up to the last line.
 */
#include "qav-rules/ImportCommand.h"

#include "qav-rules/tools/RuleFile.h"
#include "qav-rules/tools/RuleTransfer.h"

#include <QFile>

namespace qavrules {

namespace {

// The file's problems on stderr, each on a line of its own; a long list is cut.
int refuseFile(const QString &path, const QStringList &problems)
{
    // With 60 problems, 50 are printed and one line says "and 10 more".
    constexpr qsizetype Shown = 50;
    for (qsizetype i = 0; i < problems.size() && i < Shown; ++i)
        printTo(stderr, QStringLiteral("qav-rules: %1: %2\n").arg(path, problems[i]));
    if (problems.size() > Shown)
        printTo(stderr, QStringLiteral("qav-rules: %1: and %2 more\n").arg(path).arg(problems.size() - Shown));
    printTo(stderr, QStringLiteral("qav-rules: %1 is not a file of rules to import; nothing was imported\n").arg(path));
    // A file that cannot be used counts as a usage error, apart from RulesFailed, which is for a
    // sound file that does not fit the database.
    return UsageError;
}

} // namespace

QString ImportCommand::description() const
{
    return QStringLiteral(
        "qav-rules import FILE [--dry-run] [--list-unchanged] [--delete-missing [--allow-deleting-all]]: brings the "
        "rules of a file "
        "written by export into the database. Rules are matched by name (ALERT_ID) and rule group, never by "
        "number. It first counts the rules that are new, changed, unchanged and not in the file, then shows what "
        "changes: each changed rule (each field, old and new value), each new rule, and the rules of the database "
        "that the file lacks (kept unless --delete-missing); the unchanged rules last, counted on one line "
        "(--list-unchanged lists them). Without --dry-run the changes are applied in one transaction and the last "
        "line says \"imported\"; the dry run makes every check that the import makes and prints the same lines, "
        "the last one \"dry run: nothing was written\".\n"
        "The file must have export's shape: \"format\", \"version\" 1, \"columns\" and an array \"rules\" whose "
        "every rule gives each column once, typed and no longer than the rule table holds it (ALERT_ID, "
        "RuleGroup and ALERT_TYPE 20 characters, DESCRIPTION 255, CRITERIA 7000; ENABLED true, false, 1, 0 or "
        "null), without NUL characters. Anything else is refused before the database is opened.\n"
        "Nothing is written when a name is held by two rules of the file or of the database (whether or not the "
        "file names it), when the file has a column that the rule table lacks, or when --delete-missing would "
        "delete every rule of the database (or of the file's group) and --allow-deleting-all is not given.\n"
        "Exit status: 0 applied (or shown, with --dry-run), 1 the database could not be opened or the import "
        "failed and was rolled back, 2 usage error or not a file of rules (each fault named), 3 stopped by the "
        "file's problems with this database (each named).");
}

void ImportCommand::addOptions(QCommandLineParser &parser)
{
    addConnectionOptions(parser);
    parser.addOptions({
        {QStringLiteral("dry-run"), QStringLiteral("Only show what the import would do.")},
        {QStringLiteral("list-unchanged"),
         QStringLiteral("List every unchanged rule too (by default one line counts them).")},
        {QStringLiteral("delete-missing"), QStringLiteral("Delete the rules of the file's group that it lacks.")},
        {QStringLiteral("allow-deleting-all"),
         QStringLiteral("With --delete-missing: go on even when that deletes every rule (none is in the file).")},
    });
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A file written by qav-rules export."));
}

int ImportCommand::run(const QCommandLineParser &parser)
{
    qav::ConnectionTarget database = target(parser);
    // Exactly one FILE is required, which also makes first() below valid.
    if (database.server.isEmpty() || parser.positionalArguments().size() != 1)
        return fail(UsageError, QStringLiteral("import takes --server and one FILE (see import --help)"));
    ImportOptions options;
    options.deleteMissing = parser.isSet(QStringLiteral("delete-missing"));
    options.allowDeletingAll = parser.isSet(QStringLiteral("allow-deleting-all"));
    // The flag only lifts a limit on deleting, so without --delete-missing it would do nothing; it
    // is refused to make the mistake visible.
    if (options.allowDeletingAll && !options.deleteMissing)
        return fail(UsageError, QStringLiteral("--allow-deleting-all goes with --delete-missing"));
    QFile file(parser.positionalArguments().first());
    if (!file.open(QIODevice::ReadOnly))
        return fail(UsageError, QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
    QStringList problems;
    // An empty result means that the file was refused and that `problems` says why; a usable file
    // gives the table that the plan is made from.
    const std::optional<RuleTable> incoming = parseRuleFile(file.readAll(), &problems);
    if (!incoming)
        return refuseFile(file.fileName(), problems);

    CollectingPlatform platform;
    qav::modSubroutines db(platform);
    // Set before openQuietly(), which takes the password from the target.
    database.password = password(database.server);
    if (!openQuietly(db, platform, database))
        return databaseFailed(platform);
    try {
        // The whole table is read, whatever group the file covers, so the plan is made against all
        // rules of the database.
        const RuleTable current = readRuleTable(db.connection(), std::nullopt);
        // Planning gets the two tables and the options but no connection, so it cannot write
        // anything.
        const ImportPlan plan = planImport(current, *incoming, options);
        // The plan is printed before its problems are tested, so the user sees the differences
        // even when the import is then refused.
        for (const QString &line : describePlan(plan, parser.isSet(QStringLiteral("list-unchanged"))))
            print(line);
        // Stands before the dry-run test: a dry run of a plan with problems ends with 3, just as
        // the real import would, and can serve as a check beforehand.
        if (!plan.problems.isEmpty())
            return fail(RulesFailed, QStringLiteral("nothing was imported"));
        if (parser.isSet(QStringLiteral("dry-run"))) {
            print(QStringLiteral("dry run: nothing was written"));
            return Success;
        }
        // The only step here that changes the rules. It gets the columns of the table just read,
        // not those of the file.
        applyImport(db.connection(), plan, current.columns);
        // Reached only when applyImport() has not thrown, so a script may take this last line as
        // the sign of success.
        print(QStringLiteral("imported"));
    } catch (const qav::Error &failure) {
        // One handler serves both the reading and the applying, and either failure ends with 1.
        // Lines of the plan may already be on stdout by then; the reason goes to stderr.
        return fail(DatabaseFailed, QStringLiteral("the import failed and was rolled back: ") + failure.description());
    }
    return Success;
}

} // namespace qavrules
