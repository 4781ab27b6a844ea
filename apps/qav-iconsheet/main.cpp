// qav-iconsheet FILE: draws the icon catalogue as a contact sheet (PNG) for
// rule authors: every picture with its number. docs/icon-catalogue.png is
// made with it; a test checks that the committed sheet matches the catalogue.

#include "generated/qav_version.h"
#include "icons/IconCatalogue.h"
#include "qav-iconsheet/IconSheet.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exit codes: 0 done (or help and version shown), 1 the sheet could not be
// written, 2 a usage error.
enum Exit { Done = 0, NotWritten = 1, Usage = 2 };

void print(FILE *stream, const QString &text)
{
    std::fputs(qUtf8Printable(text), stream);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationVersion(
        u"%1.%2.%3"_s.arg(QAV_VERSION_MAJOR).arg(QAV_VERSION_MINOR).arg(QAV_VERSION_REVISION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Draws the icon catalogue as a contact sheet: every picture with its number."_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(u"FILE"_s, u"The PNG file to write."_s);
    if (!parser.parse(app.arguments())) {
        print(stderr, u"qav-iconsheet: %1\n%2"_s.arg(parser.errorText(), parser.helpText()));
        return Usage;
    }
    if (parser.isSet(help)) {
        print(stdout, parser.helpText());
        return Done;
    }
    if (parser.isSet(version)) {
        print(stdout, u"qav-iconsheet %1\n"_s.arg(QGuiApplication::applicationVersion()));
        return Done;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        print(stderr, parser.helpText());
        return Usage;
    }
    const QImage sheet = iconsheet::render(qav::IconCatalogue::instance());
    if (!sheet.save(files.first(), "PNG")) {
        print(stderr, u"qav-iconsheet: cannot write %1\n"_s.arg(files.first()));
        return NotWritten;
    }
    return Done;
}
