#pragma once

#include "connection/SqlPassword.h"
#include "qav-rules/tools/RulesDatabase.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

namespace qavrules {

enum ExitCode { Success = 0, DatabaseFailed = 1, UsageError = 2, RulesFailed = 3, Interrupted = 130 };

// One command of qav-rules: its options, its help, its work. Every command
// reaches the database the same way; the SQL password comes from
// QAV_SQL_PASSWORD or a prompt, never from the command line, and the embedded
// database, which checks none, asks for none.
class Command
{
public:
    virtual ~Command() = default;

    // The command a word names ("survey"), or null when it names none.
    static std::unique_ptr<Command> named(const QString &word);
    // The command that runs when no command is named: the rules for one ID.
    static std::unique_ptr<Command> standard();

    // Parses the arguments (the first is the program) and runs; returns the
    // exit status. The SQL password comes from `password`'s sources.
    int execute(const QStringList &arguments, const qavconnection::SqlPassword &password);

    // What is wrong with the options of the records (addPopulationOptions), or
    // empty.
    static QString populationOptionsWrong(const QCommandLineParser &parser);

protected:
    virtual QString description() const = 0;
    virtual void addOptions(QCommandLineParser &parser) = 0;
    virtual int run(const QCommandLineParser &parser) = 0;

    // --server, --database, --user and --imis-user.
    void addConnectionOptions(QCommandLineParser &parser);
    // --ids, --ids-file, --sample and --seed: the records of a survey.
    void addPopulationOptions(QCommandLineParser &parser);
    // The exit statuses of a population that cannot be read: the query
    // failed, or it ended its transaction.
    struct PopulationFailure
    {
        int failed;
        int ended;
    };
    // The IDs the options name, with `source` saying how they were chosen;
    // empty after the message, with the exit status in `exitCode`, when they
    // could not be read.
    static std::optional<QStringList> population(const QCommandLineParser &parser, qav::Connection &connection,
                                                 QString *source, int *exitCode, PopulationFailure failure);
    // --jobs N, for the commands that run the rules over many records.
    void addJobsOption(QCommandLineParser &parser);
    // Its value; 0 when it is no number from 1 to MaximumJobs.
    static int jobCount(const QCommandLineParser &parser);
    static constexpr int MaximumJobs = 64;
    qav::ConnectionTarget target(const QCommandLineParser &parser) const;
    // The password from QAV_SQL_PASSWORD, else from a prompt where the server
    // checks one (not the embedded database).
    QString password(const QString &server) const;
    // "qav-rules: <text>" on stderr; returns the exit status given.
    static int fail(int exitCode, const QString &text);
    // Reports why the database could not be opened; returns DatabaseFailed.
    static int databaseFailed(CollectingPlatform &platform);

private:
    const qavconnection::SqlPassword *m_password = nullptr;
    QString m_name = QStringLiteral("qav-rules"); // with the command's word, as its usage line shows it
};

void printTo(FILE *stream, const QString &text);
void print(const QString &line); // a line on stdout
void printJson(const QJsonObject &object);
// Writes a new file; refuses one that exists (a user's file is never
// overwritten). False with the reason when it could not.
bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace qavrules
