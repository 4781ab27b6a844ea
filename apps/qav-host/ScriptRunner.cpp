/*
 * Reads a script line by line, finds the command for the first word of each line, prepares its
 * arguments and calls its function. The functions get the runner itself and come back to it for
 * controls, database paths and the platform's queues. Errors all end in fail, which leaves the
 * process, so the lookups can return references without a failure value and the code after a
 * failed check never runs.
 */
#include "qav-host/ScriptRunner.h"
#include "qav-host/ScriptTokens.h"

#include "qav-host/Dump.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace qavhost {

namespace {

using script::Token;
using script::tokens;

} // namespace

ScriptRunner::ScriptRunner(Host &host, ScriptPlatform &platform, const QString &workDirectory, bool ownsWorkDirectory)
    : m_host(host),
      m_platform(platform),
      m_workDirectory(workDirectory),
      m_ownsWorkDirectory(ownsWorkDirectory)
{
    m_taskCentre = std::make_unique<ScriptTaskCentre>(m_host.trace());
    for (const ScriptCommandTable table : {databaseCommands(), sessionCommands(), controlCommands(), platformCommands(),
                                           inputCommands(), inspectionCommands()})
        defineCommands(table);
}

void ScriptRunner::defineCommands(ScriptCommandTable table)
{
    // Keyed by command name in one map for all tables: a name defined twice would keep the command
    // of the later table.
    for (const ScriptCommand &command : table)
        m_commands.insert(QString::fromLatin1(command.name), command);
}

// std::_Exit runs no destructors and need not flush streams. Trace output still buffered in stdout
// is therefore flushed by hand, and the temporary folder is removed here because the QTemporaryDir
// in runScript never gets to do it.
void ScriptRunner::fail(const QString &message)
{
    std::fflush(stdout);
    const QString text = QStringLiteral("%1:%2: %3\n").arg(m_scriptName).arg(m_lineNumber).arg(message);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // The script cannot go on from inside a control's call: leave at once,
    // taking away only the temporary folder that the host made itself.
    if (m_ownsWorkDirectory)
        QDir(m_workDirectory).removeRecursively();
    std::_Exit(2);
}

// Copies the text between references and puts in each value. Values are not searched again, so a
// path that contains "${" stays as it is. A reference with other characters in its name, such as
// ${my-db}, does not match and is left as plain text.
QString ScriptRunner::expand(const QString &text)
{
    static const QRegularExpression reference(QStringLiteral(R"(\$\{([A-Za-z0-9_]+)\})"));
    QString result;
    qsizetype last = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        if (name == u"TMP")
            result += m_workDirectory;
        else if (m_databases.contains(name))
            result += m_databases.value(name);
        else
            fail(QStringLiteral("unknown variable ${%1}").arg(name));
        last = match.capturedEnd();
    }
    result += text.mid(last);
    return result;
}

ControlSite &ScriptRunner::site(const QString &name)
{
    ControlSite *found = m_host.site(name);
    if (!found || !found->control())
        fail(QStringLiteral("unknown control '%1'").arg(name));
    return *found;
}

QWidget &ScriptRunner::child(const QString &name, const QString &path)
{
    QWidget *widget = findChildByPath(site(name).control(), path);
    if (!widget)
        fail(QStringLiteral("control '%1' has no child control '%2'").arg(name, path));
    return *widget;
}

QWidget *ScriptRunner::gridCell(QWidget *grid, const QString &cell, QPoint *centre)
{
    // A grid names its cells by row and column and says where each one shows
    // in its viewport.
    const QStringList parts = cell.split(u',');
    bool okRow = false, okCol = false;
    const int row = parts.value(0).toInt(&okRow);
    const int col = parts.value(1).toInt(&okCol);
    auto *area = qobject_cast<QAbstractScrollArea *>(grid);
    if (parts.size() != 2 || !okRow || !okCol || !area)
        fail(QStringLiteral("'cell:%1' is no cell of a grid (cell:ROW,COL)").arg(cell));
    // The grid is reached only through its meta-object, so it needs an invokable cellCentre(int,
    // int) that returns a QPoint. The call must be direct, since a queued one cannot hand back a
    // value. A missing method and a negative x both count as a cell that is not shown.
    if (!QMetaObject::invokeMethod(grid, "cellCentre", Qt::DirectConnection, Q_RETURN_ARG(QPoint, *centre),
                                   Q_ARG(int, row), Q_ARG(int, col))
        || centre->x() < 0)
        fail(QStringLiteral("the grid shows no cell %1").arg(cell));
    return area->viewport();
}

QString ScriptRunner::databasePath(const QString &name)
{
    if (!m_databases.contains(name))
        fail(QStringLiteral("unknown database '%1'; make it with 'database %1'").arg(name));
    return m_databases.value(name);
}

int ScriptRunner::run(const QStringList &lines, const QString &scriptName)
{
    m_scriptName = scriptName;
    m_lineNumber = 0;
    for (const QString &raw : lines) {
        // Blank lines and comments are counted as well, so the number in an error message matches
        // the script file.
        ++m_lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        execute(line);
        // Closes asked for during a command are carried out once it has returned, not while a
        // control's own code may still be on the stack, and before the next command runs.
        m_host.processPendingCloses();
    }
    // An answer left over means that a box the script expected did not appear, so the run fails
    // although each command succeeded. Program results left in the queue are not checked.
    if (m_platform.pendingAnswers() > 0)
        fail(QStringLiteral("%1 queued answer(s) for message boxes were never used").arg(m_platform.pendingAnswers()));
    if (m_platform.pendingMenuChoices() > 0)
        fail(QStringLiteral("%1 queued menu choice(s) were never used").arg(m_platform.pendingMenuChoices()));
    if (const QString unused = m_taskCentre->unusedOutcomes(); !unused.isEmpty())
        fail(unused);
    return 0;
}

void ScriptRunner::execute(const QString &line)
{
    const qsizetype space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const QString word = space < 0 ? line : line.left(space);
    const auto command = m_commands.constFind(word);
    if (command == m_commands.cend())
        fail(QStringLiteral("unknown command '%1'").arg(word));

    QStringList args;
    if (command->arguments == ScriptCommand::RestOfLine) {
        // The fixed arguments are words; the rest of the line is taken as it stands.
        QString rest = space < 0 ? QString() : line.mid(space).trimmed();
        // Splits off just the required words. `sql db1 SELECT 1` has a minimum of 1 and gives
        // "db1" and "SELECT 1"; quotes and inner blanks of the remainder are kept.
        for (int i = 0; i < command->minArgs; ++i) {
            if (rest.isEmpty())
                fail(QStringLiteral("'%1' needs %2 argument(s)").arg(word).arg(command->minArgs));
            const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("\\s")));
            args.append(end < 0 ? rest : rest.left(end));
            rest = end < 0 ? QString() : rest.mid(end + 1).trimmed();
        }
        // Appended even when empty, so there is always one argument more than the minimum. Only
        // this part is expanded, not the words before it, and maxArgs is not consulted on this
        // path.
        args.append(expand(rest));
    } else {
        QString error;
        const QList<Token> parsed = tokens(line, &error);
        if (!error.isEmpty())
            fail(error);
        // Token 0 is the command word itself. Quoting a word is the way to pass a literal ${...}.
        for (qsizetype i = 1; i < parsed.size(); ++i)
            args.append(parsed[i].quoted ? parsed[i].text : expand(parsed[i].text));
        if (args.size() < command->minArgs)
            fail(QStringLiteral("'%1' needs at least %2 argument(s)").arg(word).arg(command->minArgs));
        // A negative maximum means no upper limit, as `taskcentre` has.
        if (command->maxArgs >= 0 && args.size() > command->maxArgs)
            fail(QStringLiteral("'%1' takes at most %2 argument(s)").arg(word).arg(command->maxArgs));
    }
    command->run(*this, args);
}

} // namespace qavhost
