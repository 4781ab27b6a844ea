// qav-iconsheet FILE: draws the icon catalogue as a contact sheet (PNG) for
// rule authors: every picture with its number. docs/icon-catalogue.png is
// made with it; a test checks that the committed sheet matches the catalogue.

#include "connection/ProgramHelp.h"
#include "generated/qav_version.h"
#include "icons/IconCatalogue.h"
#include "qav-iconsheet/IconSheet.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exit codes: 0 done (or help and version shown), 1 the sheet could not be
// written, 2 a usage error.
enum Exit { Done = 0, NotWritten = 1, Usage = 2 };

void print(FILE *stream, const QString &text)
{
    std::fputs(qUtf8Printable(text), stream);
}

// The file to write; nothing, with the exit code in `exitCode`, when the
// program ends here (help, version, a usage error). Answered before the
// window system is started, which has nothing to say about them.
std::optional<QString> sheetPath(int argc, char **argv, int *exitCode)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Draws the icon catalogue as a contact sheet: every picture with its number."_s);
    const QCommandLineOption help = qavconnection::addHelpOption(parser);
    const QCommandLineOption version = qavconnection::addVersionOption(parser);
    parser.addPositionalArgument(u"FILE"_s, u"The PNG file to write."_s);
    const QString helpText = qavconnection::helpText(parser, u"qav-iconsheet"_s);
    *exitCode = Usage;
    if (!parser.parse(arguments)) {
        print(stderr, u"qav-iconsheet: %1\n%2"_s.arg(parser.errorText(), helpText));
        return std::nullopt;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        print(stdout, parser.isSet(help) ? helpText
                                         : u"qav-iconsheet %1.%2.%3\n"_s.arg(QAV_VERSION_MAJOR)
                                               .arg(QAV_VERSION_MINOR)
                                               .arg(QAV_VERSION_REVISION));
        *exitCode = Done;
        return std::nullopt;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        print(stderr, helpText);
        return std::nullopt;
    }
    return files.first();
}

} // namespace

int main(int argc, char **argv)
{
    int exitCode = Done;
    const std::optional<QString> file = sheetPath(argc, argv, &exitCode);
    if (!file)
        return exitCode;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage sheet = iconsheet::render(qav::IconCatalogue::instance());
    if (!sheet.save(*file, "PNG")) {
        print(stderr, u"qav-iconsheet: cannot write %1\n"_s.arg(*file));
        return NotWritten;
    }
    return Done;
}
