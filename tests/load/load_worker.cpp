// One process of the multi-process load test: a panel on the shared embedded
// database for its own record, refreshed again and again.
//
//   load_worker DATABASE ID REFRESHES
//
// Prints "spid N" (its connection's session number) once the panel has
// started, waits for "go" on its input, then prints one line per forced
// refresh, "alerts I KEYWORD|KEY_VALUE;..." with the items the panel shows,
// then "done", and waits for its input to end. Every message box the panel
// would show is printed as "box TEXT" (and answered), never shown.
#include "hosting/LibraryState.h"
#include "platform/Platform.h"
#include "support/SessionPanel.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

class PrintingPlatform : public qav::HeadlessPlatform
{
public:
    qav::MessageAnswer messageBox(const QString &text, const QString &, qav::MessageIcon,
                                  qav::MessageButtons) override
    {
        std::printf("box %s\n", qPrintable(QString(text).replace(u'\n', u' ').replace(u'\r', u' ')));
        std::fflush(stdout);
        return qav::MessageAnswer::Ok;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: load_worker DATABASE ID REFRESHES\n");
        return 2;
    }
    const QString id = args[2];
    const int refreshes = args[3].toInt();

    PrintingPlatform platform;
    qav::LibraryState::current().setPlatform(&platform);
    int exitCode = 0;
    {
        qav::test::SessionPanel host(QStringLiteral("sqlite:") + args[1], id);
        host.panel->XtenderInit();
        std::printf("spid %d\n", qav::LibraryState::current().database().NumericQuery(QStringLiteral("select @@spid")));
        std::fflush(stdout);

        std::string line;
        if (!std::getline(std::cin, line) || line != "go")
            return 1;
        for (int i = 0; i < refreshes; ++i) {
            host.forcedRefresh();
            QStringList shown;
            for (int item = 0; item < 5; ++item) {
                const auto *detail = host.panel->findChild<QWidget *>(QStringLiteral("detDetail(%1)").arg(item));
                if (detail && detail->property("Visible").toBool())
                    shown << detail->property("Keyword").toString() + u'|' + detail->property("KeyValue").toString();
            }
            std::printf("alerts %d %s\n", i, qPrintable(shown.join(u';')));
            std::fflush(stdout);
        }
        std::printf("done\n");
        std::fflush(stdout);
        // Stay alive, connection open, until the test lets go.
        while (std::getline(std::cin, line)) {
        }
    }
    qav::LibraryState::current().setPlatform(nullptr);
    return exitCode;
}
