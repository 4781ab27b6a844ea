// qav-rules: the tools of the administrators who write alert rules. Without
// a command word it runs the enabled desktop rules for one iMIS ID with the
// panel's own code and prints the alerts in display order (or, with --check,
// checks each rule); "survey" runs every rule over many records, "export"
// and "import" move rules between databases. Each command is a class of its
// own (see Command.h); their work is in tools/, free of any terminal.

#include "connection/SqlPassword.h"
#include "generated/qav_version.h"
#include "qav-rules/Command.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // QAV_SQL_PASSWORD is read and removed before anything else runs.
    using qavconnection::PasswordSource;
    const qavconnection::SqlPassword password(PasswordSource::Environment | PasswordSource::Prompt);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qav-rules"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(QAV_VERSION_MAJOR).arg(QAV_VERSION_MINOR).arg(QAV_VERSION_REVISION));
    QStringList arguments = QCoreApplication::arguments();
    std::unique_ptr<qavrules::Command> command = qavrules::Command::named(arguments.value(1));
    if (command)
        arguments.removeAt(1);
    else
        command = qavrules::Command::standard();
    return command->execute(arguments, password);
}
