#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>

namespace qavconnection {

// -h and --help. Qt's own addHelpOption() adds --help-all as well, which
// only its process() answers; the programs read their arguments with parse().
inline QCommandLineOption addHelpOption(QCommandLineParser &parser)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    parser.addOption(help);
    return help;
}

// -v and --version, in the words of the help option.
inline QCommandLineOption addVersionOption(QCommandLineParser &parser)
{
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(version);
    return version;
}

// The parser's help with the program's own name in its usage line
// ("Usage: qav-rules survey [options]"). Qt puts there the path the program
// was started by (build/bin/qav-rules, /usr/bin/qav-rules), or
// "<executable_name>" before the application object is made. Header-only, so
// that a program that reaches no database (qav-iconsheet) shares it too.
inline QString helpText(const QCommandLineParser &parser, const QString &name)
{
    QString text = parser.helpText();
    const QString started
        = QCoreApplication::instance() ? QCoreApplication::arguments().value(0) : QStringLiteral("<executable_name>");
    const qsizetype lineEnd = text.indexOf(u'\n');
    const qsizetype at = started.isEmpty() ? -1 : text.indexOf(started);
    if (at >= 0 && (lineEnd < 0 || at < lineEnd))
        text.replace(at, started.size(), name);
    return text;
}

} // namespace qavconnection
