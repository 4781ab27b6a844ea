/*
 * Bounds an unattended run in time and saves a picture of the window: a one-shot timer ends the
 * event loop, and its flag is checked after connecting and again after exec().
 */
#include "qav-host/Screenshot.h"

#include "qav-host/MainWindow.h"
#include "qav-host/UnattendedPlatform.h"

#include <QApplication>

namespace qavhost {

TimeLimit::TimeLimit(std::chrono::seconds limit) : m_limit(limit)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_passed = true;
        QApplication::exit(1);
    });
    m_timer.start(limit);
}

QString TimeLimit::reason() const
{
    return QStringLiteral("gave up after %1 s (something waits for a person)").arg(m_limit.count());
}

int takeScreenshot(MainWindow &window, const qav::ConnectionTarget &target, const UnattendedPlatform &platform,
                   const TimeLimit &limit, const QString &path, const std::function<int(const QString &)> &fail)
{
    QString error;
    if (!window.connectTo(target, &error))
        return fail(error);
    if (platform.refusedABox())
        return 1;
    // If the limit passed during connectTo(), its exit() is spent and would not stop the exec()
    // below, which has not started yet.
    if (limit.passed())
        return fail(limit.reason());
    // Queued for the event loop, because exit() has no effect before exec() runs.
    QTimer::singleShot(0, &window, [&window, &path, &fail] {
        const bool saved = window.grab().save(path, "PNG");
        if (!saved)
            fail(QStringLiteral("cannot save the screenshot %1").arg(path));
        QApplication::exit(saved ? 0 : 1);
    });
    const int exitCode = QApplication::exec();
    return limit.passed() ? fail(limit.reason()) : exitCode;
}

} // namespace qavhost
