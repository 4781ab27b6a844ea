#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <csignal>

namespace qav::test {

// How a run of a program ended and what it printed.
struct ToolResult
{
    int exitCode; // -1 when it crashed
    QString out;
    QString err;
};

// Starts qav-rules (QAV_RULES_PATH, defined by the test's build) without a
// password in its environment, its input closed.
inline void startRulesTool(QProcess &process, const QStringList &args)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QAV_RULES_PATH), args);
    process.closeWriteChannel();
}

// Runs qav-rules to its end.
inline ToolResult runRulesTool(const QStringList &args)
{
    QProcess process;
    startRulesTool(process, args);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Runs qav-rules and presses Ctrl+C as soon as it listens for it (the
// process catches SIGINT, /proc says), as a person does during a long run.
inline ToolResult interruptRulesTool(const QStringList &args)
{
    QProcess process;
    startRulesTool(process, args);
    process.waitForStarted();
    const auto catchesInterrupt = [&process] {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGINT - 1))) != 0;
        }
        return false;
    };
    while (process.state() == QProcess::Running && !catchesInterrupt())
        QThread::msleep(5);
    if (process.state() == QProcess::Running)
        ::kill(pid_t(process.processId()), SIGINT);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace qav::test
