#include "ImportCommand.h"

#include "RuleTransfer.h"

#include <QFile>

namespace qavrules {

QString ImportCommand::description() const
{
    return QStringLiteral(
        "qav-rules import FILE [--dry-run] [--delete-missing]: brings the rules of a file written by export into "
        "the database. Rules are matched by name (ALERT_ID) and rule group, never by number. It shows for each "
        "rule whether it is new, changed (each field, old and new value) or unchanged, and the rules of the "
        "database that the file lacks (kept unless --delete-missing). Without --dry-run the changes are applied "
        "in one transaction. A name that is ambiguous in the file or the database stops the import before "
        "anything is written.\n"
        "Exit status: 0 applied (or shown, with --dry-run), 1 the database could not be opened or the import "
        "failed and was rolled back, 2 usage error or not a file of rules, 3 stopped by the file's problems.");
}

void ImportCommand::addOptions(QCommandLineParser &parser)
{
    addConnectionOptions(parser);
    parser.addOptions({
        {QStringLiteral("dry-run"), QStringLiteral("Only show what the import would do.")},
        {QStringLiteral("delete-missing"), QStringLiteral("Delete the rules of the file's group that it lacks.")},
    });
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A file written by qav-rules export."));
}

int ImportCommand::run(const QCommandLineParser &parser)
{
    DatabaseTarget database = target(parser);
    if (database.server.isEmpty() || parser.positionalArguments().size() != 1)
        return fail(UsageError, QStringLiteral("import takes --server and one FILE (see import --help)"));
    QFile file(parser.positionalArguments().first());
    if (!file.open(QIODevice::ReadOnly))
        return fail(UsageError, QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
    QString error;
    const std::optional<RuleTable> incoming = parseRuleFile(file.readAll(), &error);
    if (!incoming)
        return fail(UsageError, QStringLiteral("%1: %2").arg(file.fileName(), error));

    CollectingPlatform platform;
    qav::modSubroutines db(platform);
    database.password = password(database.server);
    if (!openQuietly(db, platform, database))
        return databaseFailed(platform);
    const bool deleteMissing = parser.isSet(QStringLiteral("delete-missing"));
    try {
        const RuleTable current = readRuleTable(db.connection(), std::nullopt);
        const ImportPlan plan = planImport(current, *incoming);
        for (const QString &line : describePlan(plan, deleteMissing))
            print(line);
        if (!plan.problems.isEmpty())
            return fail(RulesFailed, QStringLiteral("nothing was imported"));
        if (parser.isSet(QStringLiteral("dry-run"))) {
            print(QStringLiteral("dry run: nothing was written"));
            return Success;
        }
        applyImport(db.connection(), plan, current.columns, deleteMissing);
        print(QStringLiteral("imported: %1 new, %2 changed, %3 unchanged, %4 not in the file %5")
                  .arg(plan.count(PlannedRule::New))
                  .arg(plan.count(PlannedRule::Changed))
                  .arg(plan.count(PlannedRule::Unchanged))
                  .arg(plan.count(PlannedRule::Missing))
                  .arg(deleteMissing ? QStringLiteral("(deleted)") : QStringLiteral("(kept)")));
    } catch (const qav::Error &failure) {
        return fail(DatabaseFailed, QStringLiteral("the import failed and was rolled back: ") + failure.description());
    }
    return Success;
}

} // namespace qavrules
