/*
 * Turns the command line into HostOptions and then gathers the session values those options point
 * to. parseCommandLine ends in one of three ways: options to run with, a help or version text with
 * exit code 0, or a usage error with exit code 2. The checks run before optionsFrom, so the later
 * code can rely on a consistent set of options. readSessionValues is a second step for a caller
 * that has options, and checkDesktopSession then judges the server value it collected.
 */
#include "qav-host/HostOptions.h"

#include "connection/ProgramHelp.h"
#include "connection/SessionValues.h"
#include "connection/SqlPassword.h"
#include "generated/qav_version.h"

#include <QCommandLineParser>

namespace qavhost {

namespace {

using qavconnection::sessionKey;

// With the version numbers 1, 2 and 3 this gives "qav-host 1.2.3" and a line end.
QString versionText()
{
    return QStringLiteral("qav-host %1.%2.%3\n")
        .arg(QAV_VERSION_MAJOR)
        .arg(QAV_VERSION_MINOR)
        .arg(QAV_VERSION_REVISION);
}

// The options qav-host understands, with their help texts.
struct HostCommandLineOptions
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version and exit.")};
    // The third argument, here FILE, names the option's value and is what makes the parser expect
    // one. Options without it, such as --version, are plain switches.
    QCommandLineOption script{QStringLiteral("script"),
                              QStringLiteral("Run the script FILE (- for standard input) headless and "
                                             "print the trace."),
                              QStringLiteral("FILE")};
    QCommandLineOption init{QStringLiteral("init-db"),
                            QStringLiteral("Make a new embedded database FILE that is ready for QAV."),
                            QStringLiteral("FILE")};
    QCommandLineOption demo{QStringLiteral("demo-data"),
                            QStringLiteral("With --init-db: add the demo records and alert rules.")};
    QCommandLineOption settings{QStringLiteral("settings"),
                                QStringLiteral("Read session values from the INI file FILE "
                                               "([Session] SQLHostName=..., SQLUserPassword=...)."),
                                QStringLiteral("FILE")};
    QCommandLineOption value{QStringLiteral("value"),
                             QStringLiteral("Set a session value (SQLHostName=sqlite:/path/db, "
                                            "CurrentId=101, ...); repeatable. Not the password."),
                             QStringLiteral("NAME=VALUE")};
    QCommandLineOption plugin{QStringLiteral("plugin"),
                              QStringLiteral("The QAV plug-in to load (default: the build's "
                                             "../lib/libQAV.so beside this program, else the installed one)."),
                              QStringLiteral("PATH")};
    QCommandLineOption work{QStringLiteral("workdir"),
                            QStringLiteral("With --script: keep the script's databases in DIR instead "
                                           "of a temporary directory. DIR is never removed."),
                            QStringLiteral("DIR")};
    QCommandLineOption trace{QStringLiteral("trace"), QStringLiteral("In the desktop window: print the trace too.")};
    QCommandLineOption traceSql{QStringLiteral("trace-sql"),
                                QStringLiteral("Trace every statement that the controls run, with the "
                                               "helper that ran it and its outcome (in the desktop "
                                               "window this turns the trace on).")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Desktop window: save a picture of it as FILE (PNG) "
                                                 "once it shows the current record, and end. Nobody "
                                                 "answers a message box: one that appears fails the "
                                                 "run (exit status 1) and is printed on stderr."),
                                  QStringLiteral("FILE")};

    QCommandLineOption demoTaskCentre{QStringLiteral("demo-taskcentre"),
                                      QStringLiteral("Desktop window: a stand-in TaskCentre client that accepts "
                                                     "every task and shows in the status bar what it would "
                                                     "have queued (for the demo, where no server is at hand).")};

    QList<QCommandLineOption> all() const
    {
        // addOptions registers just what this list holds, so a new member has to be added here as
        // well. Otherwise the parser reports the option as unknown when a user types it.
        return {help,   version, script, init,     demo,       settings,      value,
                plugin, work,    trace,  traceSql, screenshot, demoTaskCentre};
    }
};

// Options that do not go together, or an argument that is no option; empty
// when there is none.
QString combinationProblem(const QCommandLineParser &parser, const HostCommandLineOptions &option)
{
    // The checks run in order and the first problem found is the one reported. --settings,
    // --value, --plugin, --trace and --trace-sql are not looked at here, so they are accepted in
    // every mode.
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    // Each of these two selects a mode of its own, and optionsFrom can set only one.
    if (parser.isSet(option.script) && parser.isSet(option.init))
        return QStringLiteral("--script and --init-db cannot be used together");
    if (parser.isSet(option.demo) && !parser.isSet(option.init))
        return QStringLiteral("--demo-data only goes with --init-db FILE");
    if (parser.isSet(option.work) && !parser.isSet(option.script))
        return QStringLiteral("--workdir only goes with --script");
    if (parser.isSet(option.screenshot) && (parser.isSet(option.script) || parser.isSet(option.init)))
        return QStringLiteral("--screenshot is for the desktop window; scripts have 'screenshot'");
    if (parser.isSet(option.demoTaskCentre) && (parser.isSet(option.script) || parser.isSet(option.init)))
        return QStringLiteral("--demo-taskcentre is for the desktop window; scripts have 'taskcentre'");
    return {};
}

// A --value that is no NAME=VALUE, or that sets the password; empty when
// every one is good.
QString sessionValueProblem(const QStringList &values)
{
    for (const QString &assignment : values) {
        // indexOf gives -1 without an equals sign and 0 without a name, so "CurrentId" and "=101"
        // are both refused. "CurrentId=" passes and sets an empty value.
        const qsizetype equals = assignment.indexOf(u'=');
        if (equals <= 0)
            return QStringLiteral("--value takes NAME=VALUE, not '%1'").arg(assignment);
        // The name goes through sessionKey before the comparison, just as readSessionValues does
        // before it stores the value. The check and the store therefore agree on which names mean
        // the password.
        if (sessionKey(assignment.left(equals)) == QLatin1String(qavconnection::PasswordKey))
            return QStringLiteral("the password is not taken from the command line (other users can see "
                                  "it there); set %1 or put it in the settings file")
                .arg(QLatin1String(qavconnection::SqlPasswordVariable));
    }
    return {};
}

// Expects a parser that has passed combinationProblem. With neither --init-db nor --script the
// mode stays at its default, Desktop. value() gives an empty string for an option that was not
// used, so an empty path means that none was given; when an option is repeated, its last value
// counts.
HostOptions optionsFrom(const QCommandLineParser &parser, const HostCommandLineOptions &option)
{
    HostOptions options;
    if (parser.isSet(option.init)) {
        options.mode = HostOptions::Mode::InitDatabase;
        options.databasePath = parser.value(option.init);
    } else if (parser.isSet(option.script)) {
        options.mode = HostOptions::Mode::Script;
        options.scriptPath = parser.value(option.script);
    }
    options.demoData = parser.isSet(option.demo);
    options.settingsPath = parser.value(option.settings);
    options.values = parser.values(option.value);
    options.pluginPath = parser.value(option.plugin);
    options.workDirectory = parser.value(option.work);
    // The statement log is part of the trace, so --trace-sql alone sets both flags, while --trace
    // alone leaves traceSql false.
    options.trace = parser.isSet(option.trace) || parser.isSet(option.traceSql);
    options.traceSql = parser.isSet(option.traceSql);
    options.screenshotPath = parser.value(option.screenshot);
    options.demoTaskCentre = parser.isSet(option.demoTaskCentre);
    return options;
}

// The result carries no options, which tells the caller to print the error and end with this exit
// code.
ParsedCommandLine usageError(const QString &message)
{
    ParsedCommandLine result;
    result.exitCode = 2;
    result.error = QStringLiteral("qav-host: %1\nTry 'qav-host --help'.\n").arg(message);
    return result;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in host for the QAV controls. Without --script it shows the alert panel in a window.\n"
                       "The SQL password comes from the environment variable QAV_SQL_PASSWORD or the settings file, "
                       "never from the command line."));
    const HostCommandLineOptions option;
    parser.addOptions(option.all());

    ParsedCommandLine result;
    // parse() reports a failure through its return value, where process() would print the message
    // and end the program itself. The first element of arguments is taken as the program name and
    // skipped.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help and version come before the combination checks, so --help still answers when the other
    // options do not go together. An unknown option has already been refused above, even beside
    // --help.
    if (parser.isSet(option.help)) {
        result.output = qavconnection::helpText(parser, QStringLiteral("qav-host"));
        return result;
    }
    if (parser.isSet(option.version)) {
        result.output = versionText();
        return result;
    }
    QString problem = combinationProblem(parser, option);
    if (problem.isEmpty())
        problem = sessionValueProblem(parser.values(option.value));
    if (!problem.isEmpty())
        return usageError(problem);
    // Only this path fills in the options, so their presence means that there is something to run.
    result.options = optionsFrom(parser, option);
    return result;
}

bool readSessionValues(const HostOptions &options, QMap<QString, QString> *session, QString *error)
{
    // Read and removed before anything else can start a program. The desktop
    // window's keyring and dialog come later, when no values were given.
    const qavconnection::SqlPassword password(qavconnection::PasswordSource::Environment);

    // Without a settings path no file is read. The file comes before the --value loop so that a
    // value from the command line replaces one of the same name from the file.
    if (!options.settingsPath.isEmpty() && !qavconnection::readSessionSection(options.settingsPath, session, error))
        return false;
    for (const QString &assignment : options.values) {
        // Splits at the first equals sign, so later ones stay in the value:
        // "SQLHostName=sqlite:/path/db" has it at index 11 and gives the name SQLHostName and the
        // value sqlite:/path/db. sessionValueProblem has already made sure that there is a sign
        // with a name before it.
        const qsizetype equals = assignment.indexOf(u'=');
        session->insert(sessionKey(assignment.left(equals)), assignment.mid(equals + 1));
    }
    // The lookup takes the server value, so it has to wait until the file and the --value options
    // are in. When it finds nothing, a password from the settings file stays in place.
    if (const std::optional<QString> given = password.find(session->value(QLatin1String(qavconnection::ServerKey))))
        session->insert(QString::fromLatin1(qavconnection::PasswordKey), *given);
    return true;
}

QString checkDesktopSession(const QMap<QString, QString> &session)
{
    // No server value at all is asked for in the connection dialog; one that
    // was given and cannot work is refused.
    const auto server = session.constFind(QLatin1String(qavconnection::ServerKey));
    // constFind tells a missing server from an empty one. A missing key returns no problem, while
    // a key with an empty value still goes through the check below.
    if (server == session.constEnd())
        return {};
    return qavconnection::serverValueProblem(*server, QStringLiteral("the session value SQLHostName"));
}

} // namespace qavhost
