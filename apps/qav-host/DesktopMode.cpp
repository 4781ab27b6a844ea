/*
 * Runs the desktop window from start to exit, either for a user or, when a screenshot path is
 * given, unattended for a single picture. It sets up tracing, the connection target, the platform
 * and the host in that order, then opens the window inside an inner scope. The factory belongs to
 * the caller, so it is detached from the local platform before returning.
 */
#include "qav-host/HostModes.h"

#include "item/QtPlatform.h"
#include "qav-host/DemoTaskCentre.h"
#include "qav-host/Host.h"
#include "qav-host/HostStart.h"
#include "qav-host/MainWindow.h"
#include "qav-host/RememberedConnection.h"
#include "qav-host/Screenshot.h"
#include "qav-host/StatementTrace.h"
#include "qav-host/Trace.h"
#include "qav-host/UnattendedPlatform.h"

#include <QApplication>
#include <QStatusBar>

#include <optional>

namespace qavhost {

int runDesktop(const HostOptions &options, qav::ControlFactory &factory, const QMap<QString, QString> &session)
{
    Trace trace;
    trace.setEnabled(options.trace);
    traceStatements(trace, options.traceSql);
    const bool unattended = !options.screenshotPath.isEmpty();
    std::optional<TimeLimit> limit;
    if (unattended)
        limit.emplace(std::chrono::seconds(60)); // the demo's picture takes a second or two
    // One source supplies the whole target: a session that has the server key, even with a blank
    // value, is used alone and the remembered connection is not read.
    const bool given = session.contains(QLatin1String(qavconnection::ServerKey));
    const qav::ConnectionTarget target
        = given ? qavconnection::connectionTarget(session) : rememberedConnection().target;

    // What goes to stderr never shows the password.
    const auto fail = [&target](QString message) {
        // The test for an empty password is needed because replacing an empty string would insert
        // the mask between all characters of the message.
        if (!target.password.isEmpty())
            message.replace(target.password, QStringLiteral("********"));
        return failWith(message, 1);
    };
    UnattendedPlatform unattendedPlatform(fail);
    qav::Platform &platform
        = unattended ? static_cast<qav::Platform &>(unattendedPlatform) : qav::QtPlatform::instance();
    factory.setPlatform(&platform);

    Host host(factory, trace);
    // The session values are in the host before the window is made.
    for (auto it = session.cbegin(); it != session.cend(); ++it)
        host.setSessionValue(it.key(), it.value());
    int exitCode = 0;
    {
        MainWindow window(host, factory, platform);
        // Declared after the window and so destroyed before it: the callback holds a reference to
        // the window, and no report can arrive once that is gone.
        std::optional<DemoTaskCentre> demoTaskCentre;
        if (options.demoTaskCentre)
            demoTaskCentre.emplace([&window](const QString &text) { window.statusBar()->showMessage(text, 15000); });
        window.show();
        if (unattended) {
            exitCode = takeScreenshot(window, target, unattendedPlatform, *limit, options.screenshotPath, fail);
        } else {
            window.start(target);
            exitCode = QApplication::exec();
        }
    }
    // Comes after the scope that ends the window, so the factory keeps its platform for as long as
    // the window lives.
    factory.setPlatform(nullptr);
    traceStatements(trace, false);
    return exitCode;
}

} // namespace qavhost
