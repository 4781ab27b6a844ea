/*
 * Runs one script from start to end: it reads the lines, settles the work directory, connects
 * trace, platform, host and runner, and cleans up after the run. The factory comes from the caller
 * and outlives these local objects, so it holds the platform only for the length of the run. An
 * error inside the script ends the process in ScriptRunner::fail, and then none of the cleanup
 * here happens.
 */
#include "qav-host/HostModes.h"

#include "qav-host/Host.h"
#include "qav-host/HostStart.h"
#include "qav-host/ScriptPlatform.h"
#include "qav-host/ScriptRunner.h"
#include "qav-host/StatementTrace.h"
#include "qav-host/Trace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace qavhost {

namespace {

bool readScript(const QString &path, QStringList *lines)
{
    QFile file;
    bool opened = false;
    if (path == u"-") {
        opened = file.open(stdin, QIODevice::ReadOnly | QIODevice::Text);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
    }
    // Text mode turns CRLF into LF, so splitting at LF is enough. A final newline gives one empty
    // last line, which ScriptRunner::run skips.
    if (opened)
        *lines = QString::fromUtf8(file.readAll()).split(u'\n');
    return opened;
}

} // namespace

int runScript(const HostOptions &options, qav::ControlFactory &factory, const QMap<QString, QString> &session)
{
    QStringList lines;
    if (!readScript(options.scriptPath, &lines))
        return failWith(QStringLiteral("cannot read the script %1").arg(options.scriptPath));

    // A folder the user named is used as it is and never removed; only the
    // host's own temporary folder goes when the script ends.
    QTemporaryDir temporary;
    QString workDirectory = options.workDirectory;
    const bool ownFolder = workDirectory.isEmpty();
    if (ownFolder) {
        if (!temporary.isValid())
            return failWith(QStringLiteral("cannot make a temporary directory"));
        workDirectory = temporary.path();
    } else if (!QDir().mkpath(workDirectory)) {
        return failWith(QStringLiteral("cannot make the directory %1").arg(workDirectory));
    }

    Trace trace;
    traceStatements(trace, options.traceSql);
    ScriptRunner *runner = nullptr;
    // The platform needs a way to fail before the runner exists, and the runner needs the
    // platform. The lambda therefore captures the pointer by reference; nothing may call it until
    // `runner` is set below.
    ScriptPlatform platform(trace, [&runner](const QString &message) { runner->fail(message); });
    factory.setPlatform(&platform);
    Host host(factory, trace);
    for (auto it = session.cbegin(); it != session.cend(); ++it)
        host.setSessionValue(it.key(), it.value());
    ScriptRunner scriptRunner(host, platform, workDirectory, ownFolder);
    runner = &scriptRunner;
    const int exitCode
        = scriptRunner.run(lines, options.scriptPath == u"-" ? QStringLiteral("<stdin>") : options.scriptPath);
    // The host closes what is still open before it ends.
    host.processPendingCloses();
    for (const QString &name : host.controlNames())
        host.destroyControl(name);
    // The platform and the trace are locals about to be destroyed, so both are detached, but only
    // after the controls are gone, as closing one may still use them.
    factory.setPlatform(nullptr);
    traceStatements(trace, false);
    return exitCode;
}

} // namespace qavhost
