/*
 * Holds what the commands of qav-rules share: choosing the command by its word, parsing its
 * options, and the steps that lead to a database. Control enters at execute(), which parses the
 * arguments, answers help and version itself and hands anything else to the command's run(). From
 * there a command calls back into the helpers here, such as target(), password() and population().
 * Failures pass through fail(), which prints the message and hands back the exit status, so that
 * run() can return it directly. Text for the user goes out as UTF-8 through printTo().
 */
#include "qav-rules/Command.h"

#include "connection/ProgramHelp.h"
#include "qav-rules/ExportCommand.h"
#include "qav-rules/ImpactCommand.h"
#include "qav-rules/ImportCommand.h"
#include "qav-rules/RunCommand.h"
#include "qav-rules/SurveyCommand.h"

#include "qav-rules/tools/RuleSurvey.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace qavrules {

// The word must match exactly, case included. "run" and "check" are one class told apart by its
// constructor's flag; an unknown word leaves the pointer null.
std::unique_ptr<Command> Command::named(const QString &word)
{
    std::unique_ptr<Command> command;
    if (word == u"run")
        command = std::make_unique<RunCommand>(false);
    else if (word == u"check")
        command = std::make_unique<RunCommand>(true);
    else if (word == u"survey")
        command = std::make_unique<SurveyCommand>();
    else if (word == u"export")
        command = std::make_unique<ExportCommand>();
    else if (word == u"import")
        command = std::make_unique<ImportCommand>();
    else if (word == u"impact")
        command = std::make_unique<ImpactCommand>();
    // The name is set here because the constructors are not given the word. It is what helpText()
    // receives, so "survey" gives "qav-rules survey".
    if (command)
        command->m_name = QStringLiteral("qav-rules ") + word;
    return command;
}

std::unique_ptr<Command> Command::standard()
{
    // The same object as for "run", but m_name keeps its default, so the help shows plain
    // "qav-rules".
    return std::make_unique<RunCommand>(false);
}

int Command::execute(const QStringList &arguments, const qavconnection::SqlPassword &password)
{
    // Only the address is kept: the caller's object must live until run() returns. password()
    // dereferences it, so a command has to be started through execute().
    m_password = &password;
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help = qavconnection::addHelpOption(parser);
    const QCommandLineOption version = qavconnection::addVersionOption(parser);
    addOptions(parser);
    // parse() reports a bad option by returning false, where QCommandLineParser::process() would
    // end the program itself; this way the exit status stays ours.
    if (!parser.parse(arguments))
        return fail(UsageError, parser.errorText() + QStringLiteral(" (see --help)"));
    // Help and version are answered before run(), so they work without --server or any other
    // option that run() insists on.
    if (parser.isSet(help)) {
        printTo(stdout, qavconnection::helpText(parser, m_name));
        return Success;
    }
    if (parser.isSet(version)) {
        print(QStringLiteral("qav-rules ") + QCoreApplication::applicationVersion());
        return Success;
    }
    return run(parser);
}

void Command::addConnectionOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {QStringLiteral("server"), QStringLiteral("The server value: an ODBC data source name, or sqlite:PATH."),
         QStringLiteral("SERVER")},
        {QStringLiteral("database"), QStringLiteral("The iMIS database."), QStringLiteral("NAME"),
         QStringLiteral("IMIS")},
        {QStringLiteral("user"), QStringLiteral("The SQL login."), QStringLiteral("LOGIN")},
        {QStringLiteral("imis-user"),
         QStringLiteral("The iMIS user id, from which the current login (\"{user}\") is derived."),
         QStringLiteral("USERID")},
    });
}

void Command::addPopulationOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {QStringLiteral("ids"), QStringLiteral("A query whose first column gives the IDs of the records."),
         QStringLiteral("QUERY")},
        {QStringLiteral("ids-file"), QStringLiteral("A file of the records' IDs, one a line."), QStringLiteral("FILE")},
        {QStringLiteral("sample"), QStringLiteral("Take N of the IDs, chosen at random."), QStringLiteral("N")},
        {QStringLiteral("seed"), QStringLiteral("The seed of the random sample, to repeat it."),
         QStringLiteral("SEED")},
    });
}

QString Command::populationOptionsWrong(const QCommandLineParser &parser)
{
    bool sampleIsNumber = true, seedIsNumber = true;
    // toInt() gives 0 for text that is no number, so "abc", "0" and "-3" all land below 1 and are
    // refused alike.
    if (parser.isSet(QStringLiteral("sample")) && parser.value(QStringLiteral("sample")).toInt(&sampleIsNumber) < 1)
        sampleIsNumber = false;
    // toUInt() clears the flag for a negative or too large seed; 0 is a valid seed.
    if (parser.isSet(QStringLiteral("seed")))
        parser.value(QStringLiteral("seed")).toUInt(&seedIsNumber);
    if (!sampleIsNumber || !seedIsNumber)
        return QStringLiteral("--sample takes a number of records, --seed a whole number");
    if (parser.isSet(QStringLiteral("ids")) && parser.isSet(QStringLiteral("ids-file")))
        return QStringLiteral("--ids and --ids-file cannot go together");
    return {};
}

// Takes options that populationOptionsWrong() has passed: the numbers are read here without a
// check, and --ids-file would win silently over --ids. Without either, the query is
// EveryRecordQuery.
std::optional<QStringList> Command::population(const QCommandLineParser &parser, qav::Connection &connection,
                                               QString *source, int *exitCode, PopulationFailure failure)
{
    QString error;
    bool ended = false;
    std::optional<QStringList> ids;
    if (parser.isSet(QStringLiteral("ids-file"))) {
        ids = idsFromFile(parser.value(QStringLiteral("ids-file")), &error);
        *source = QStringLiteral("the IDs of %1").arg(QFileInfo(parser.value(QStringLiteral("ids-file"))).fileName());
    } else {
        const QString query
            = parser.isSet(QStringLiteral("ids")) ? parser.value(QStringLiteral("ids")) : EveryRecordQuery;
        // Only a query can set `ended`; for a file it stays false, and a failure gives
        // failure.failed.
        ids = idsFromQuery(connection, query, &error, &ended);
        *source = parser.isSet(QStringLiteral("ids")) ? QStringLiteral("the IDs of \"%1\"").arg(query)
                                                      : QStringLiteral("every record of Name");
    }
    if (!ids) {
        *exitCode = fail(ended ? failure.ended : failure.failed, QStringLiteral("the IDs could not be read: ") + error);
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("sample"))) {
        const int count = parser.value(QStringLiteral("sample")).toInt();
        // A seed drawn here is also written into the source text, so a random sample can be
        // repeated later with --seed.
        const quint32 seed = parser.isSet(QStringLiteral("seed")) ? parser.value(QStringLiteral("seed")).toUInt()
                                                                  : QRandomGenerator::system()->generate();
        *source += QStringLiteral(", a sample of %1 of %2 (seed %3)").arg(count).arg(ids->size()).arg(seed);
        // Replaces the list only after the text above has used its full size: 50 of 1200 IDs with
        // seed 7 reads "a sample of 50 of 1200 (seed 7)".
        ids = sampleOf(*ids, count, seed);
    }
    return ids;
}

void Command::addJobsOption(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("jobs"),
                      QStringLiteral("Run the records over N connections side by side, each with its own session "
                                     "(default 1: the server is shared with staff at work). The figures are the same "
                                     "for any N; only the times differ."),
                      QStringLiteral("N"), QStringLiteral("1")});
}

int Command::jobCount(const QCommandLineParser &parser)
{
    bool number = false;
    const int jobs = parser.value(QStringLiteral("jobs")).toInt(&number);
    // "64" gives 64, while "65", "0" and "many" all give 0, which callers must treat as a usage
    // error.
    return number && jobs >= 1 && jobs <= MaximumJobs ? jobs : 0;
}

qav::ConnectionTarget Command::target(const QCommandLineParser &parser) const
{
    // The password is left out; the caller sets it from password() before opening, once its usage
    // checks have passed.
    qav::ConnectionTarget target;
    target.server = parser.value(QStringLiteral("server"));
    target.database = parser.value(QStringLiteral("database"));
    target.sqlUser = parser.value(QStringLiteral("user"));
    target.imisUser = parser.value(QStringLiteral("imis-user"));
    return target;
}

QString Command::password(const QString &server) const
{
    // When no password is found the result is an empty string, not an error.
    return m_password->find(server).value_or(QString());
}

int Command::fail(int exitCode, const QString &text)
{
    printTo(stderr, QStringLiteral("qav-rules: ") + text + u'\n');
    return exitCode;
}

int Command::databaseFailed(CollectingPlatform &platform)
{
    // The messages the platform collected come first, as they hold the details; the general line
    // follows.
    for (const QString &message : platform.pending)
        printTo(stderr, QStringLiteral("qav-rules: ") + message + u'\n');
    return fail(DatabaseFailed, QStringLiteral("the database could not be opened or failed the start-up checks"));
}

void printTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The length is passed explicitly, so a NUL inside the text does not cut the output short.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void print(const QString &line)
{
    printTo(stdout, line + u'\n');
}

void printJson(const QJsonObject &object)
{
    // The compact form has no line breaks, so each object takes exactly one line of output.
    print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    // NewOnly makes the check for an existing file part of the opening itself, so no file can slip
    // in between. exists() is asked afterwards only to pick the message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = file.exists() ? QStringLiteral("%1 exists already; name a new file").arg(path)
                               : QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // QFile buffers its writes, so a full disk may show only at flush(); both have to succeed.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace qavrules
