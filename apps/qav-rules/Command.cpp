#include "qav-rules/Command.h"

#include "connection/ProgramHelp.h"
#include "qav-rules/ExportCommand.h"
#include "qav-rules/ImportCommand.h"
#include "qav-rules/RunCommand.h"
#include "qav-rules/SurveyCommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

namespace qavrules {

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
    if (command)
        command->m_name = QStringLiteral("qav-rules ") + word;
    return command;
}

std::unique_ptr<Command> Command::standard()
{
    return std::make_unique<RunCommand>(false);
}

int Command::execute(const QStringList &arguments, const qavconnection::SqlPassword &password)
{
    m_password = &password;
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help = qavconnection::addHelpOption(parser);
    const QCommandLineOption version = qavconnection::addVersionOption(parser);
    addOptions(parser);
    if (!parser.parse(arguments))
        return fail(UsageError, parser.errorText() + QStringLiteral(" (see --help)"));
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

qav::ConnectionTarget Command::target(const QCommandLineParser &parser) const
{
    qav::ConnectionTarget target;
    target.server = parser.value(QStringLiteral("server"));
    target.database = parser.value(QStringLiteral("database"));
    target.sqlUser = parser.value(QStringLiteral("user"));
    target.imisUser = parser.value(QStringLiteral("imis-user"));
    return target;
}

QString Command::password(const QString &server) const
{
    return m_password->find(server).value_or(QString());
}

int Command::fail(int exitCode, const QString &text)
{
    printTo(stderr, QStringLiteral("qav-rules: ") + text + u'\n');
    return exitCode;
}

int Command::databaseFailed(CollectingPlatform &platform)
{
    for (const QString &message : platform.pending)
        printTo(stderr, QStringLiteral("qav-rules: ") + message + u'\n');
    return fail(DatabaseFailed, QStringLiteral("the database could not be opened or failed the start-up checks"));
}

void printTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void print(const QString &line)
{
    printTo(stdout, line + u'\n');
}

void printJson(const QJsonObject &object)
{
    print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = file.exists() ? QStringLiteral("%1 exists already; name a new file").arg(path)
                               : QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace qavrules
