#pragma once

#include "connection/SqlPassword.h"
#include "qav-rules/tools/RulesDatabase.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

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

protected:
    virtual QString description() const = 0;
    virtual void addOptions(QCommandLineParser &parser) = 0;
    virtual int run(const QCommandLineParser &parser) = 0;

    // --server, --database, --user and --imis-user.
    void addConnectionOptions(QCommandLineParser &parser);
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
};

void printTo(FILE *stream, const QString &text);
void print(const QString &line); // a line on stdout
void printJson(const QJsonObject &object);
// Writes a new file; refuses one that exists (a user's file is never
// overwritten). False with the reason when it could not.
bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace qavrules
