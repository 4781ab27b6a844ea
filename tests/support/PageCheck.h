#pragma once

#include "support/RulesTool.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace qav::test {

// The accessibility check of pages: axe-core run in Debian's chromium by
// tests/support/axe/axe-check.mjs (QAV_AXE_DIR, defined by the test's build),
// whose packages ./run installs with npm ci. Empty when the check can run,
// else why not.
inline QString axeMissing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        return QStringLiteral("chromium is not installed (./run installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed");
    if (!QFileInfo(QStringLiteral(QAV_AXE_DIR "/node_modules/axe-core")).isDir())
        return QStringLiteral("axe-core is not installed (./run does: npm ci in tests/support/axe)");
    return {};
}

// Every violation that axe-core finds in the pages, in a light and a dark
// colour scheme; exit status 0 when there is none.
inline ToolResult axeCheck(const QStringList &pages)
{
    QProcess node;
    node.setWorkingDirectory(QStringLiteral(QAV_AXE_DIR));
    QStringList arguments{QStringLiteral("axe-check.mjs")};
    for (const QString &page : pages)
        arguments << QFileInfo(page).absoluteFilePath();
    node.start(QStringLiteral("node"), arguments);
    node.waitForFinished(180000);
    return {node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1,
            QString::fromUtf8(node.readAllStandardOutput()), QString::fromUtf8(node.readAllStandardError())};
}

} // namespace qav::test
