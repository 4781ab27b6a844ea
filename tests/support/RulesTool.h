#pragma once

#include <QProcess>
#include <QStringList>

namespace qav::test {

// How a run of a program ended and what it printed.
struct ToolResult
{
    int exitCode; // -1 when it crashed
    QString out;
    QString err;
};

// Runs qav-rules (QAV_RULES_PATH, defined by the test's build) without a
// password in its environment.
inline ToolResult runRulesTool(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QAV_RULES_PATH), args);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace qav::test
