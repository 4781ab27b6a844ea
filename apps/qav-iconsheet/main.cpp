// qav-iconsheet FILE: draws the icon catalogue as a contact sheet (PNG) for
// rule authors: every picture with its number. docs/icon-catalogue.png is
// made with it; a test checks that the committed sheet matches the catalogue.

#include "IconCatalogue.h"
#include "IconSheet.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2 || arguments[1].startsWith(u'-')) {
        std::fputs("usage: qav-iconsheet FILE.png\n", stderr);
        return 2;
    }
    const QImage sheet = iconsheet::render(qav::IconCatalogue::instance());
    if (!sheet.save(arguments[1], "PNG")) {
        std::fprintf(stderr, "qav-iconsheet: cannot write %s\n", qPrintable(arguments[1]));
        return 1;
    }
    return 0;
}
