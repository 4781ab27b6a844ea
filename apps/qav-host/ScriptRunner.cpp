#include "ScriptRunner.h"
#include "ScriptTokens.h"

#include "Connection.h"
#include "Dump.h"
#include "EmbeddedDatabase.h"
#include "Error.h"
#include "SqliteBackend.h"
#include "StatementTrace.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QKeySequence>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <vector>

namespace qavhost {

namespace {

using script::Token;
using script::tokens;

QJsonValue jsonValue(const qav::SqlValue &value)
{
    switch (value.type()) {
    case qav::SqlValue::Type::Null: return QJsonValue(QJsonValue::Null);
    case qav::SqlValue::Type::Integer: return value.integerValue();
    case qav::SqlValue::Type::Decimal: return value.decimalValue();
    case qav::SqlValue::Type::Boolean: return value.booleanValue();
    case qav::SqlValue::Type::Text: return value.textValue();
    }
    return {};
}

Qt::MouseButton mouseButton(const QString &name, bool *ok)
{
    *ok = true;
    if (name.compare(u"left", Qt::CaseInsensitive) == 0)
        return Qt::LeftButton;
    if (name.compare(u"right", Qt::CaseInsensitive) == 0)
        return Qt::RightButton;
    if (name.compare(u"middle", Qt::CaseInsensitive) == 0)
        return Qt::MiddleButton;
    *ok = false;
    return Qt::NoButton;
}

Qt::KeyboardModifier modifier(const QString &name, bool *ok)
{
    *ok = true;
    if (name.compare(u"shift", Qt::CaseInsensitive) == 0)
        return Qt::ShiftModifier;
    if (name.compare(u"ctrl", Qt::CaseInsensitive) == 0)
        return Qt::ControlModifier;
    if (name.compare(u"alt", Qt::CaseInsensitive) == 0)
        return Qt::AltModifier;
    *ok = false;
    return Qt::NoModifier;
}

} // namespace

ScriptRunner::ScriptRunner(Host &host, ScriptPlatform &platform, const QString &workDirectory,
                           bool ownsWorkDirectory)
    : m_host(host), m_platform(platform), m_workDirectory(workDirectory), m_ownsWorkDirectory(ownsWorkDirectory)
{
    defineCommands();
    defineTaskCentreCommands();
}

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
        ++m_lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        execute(line);
        m_host.processPendingCloses();
    }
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
    if (command->restOfLine) {
        // The fixed arguments are words; the rest of the line is taken as it stands.
        QString rest = space < 0 ? QString() : line.mid(space).trimmed();
        for (int i = 0; i < command->minArgs; ++i) {
            if (rest.isEmpty())
                fail(QStringLiteral("'%1' needs %2 argument(s)").arg(word).arg(command->minArgs));
            const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("\\s")));
            args.append(end < 0 ? rest : rest.left(end));
            rest = end < 0 ? QString() : rest.mid(end + 1).trimmed();
        }
        args.append(expand(rest));
    } else {
        QString error;
        const QList<Token> parsed = tokens(line, &error);
        if (!error.isEmpty())
            fail(error);
        for (qsizetype i = 1; i < parsed.size(); ++i)
            args.append(parsed[i].quoted ? parsed[i].text : expand(parsed[i].text));
        if (args.size() < command->minArgs)
            fail(QStringLiteral("'%1' needs at least %2 argument(s)").arg(word).arg(command->minArgs));
        if (command->maxArgs >= 0 && args.size() > command->maxArgs)
            fail(QStringLiteral("'%1' takes at most %2 argument(s)").arg(word).arg(command->maxArgs));
    }
    command->run(args);
}

void ScriptRunner::defineCommands()
{
    auto define = [this](const char *name, int minArgs, int maxArgs, std::function<void(const QStringList &)> run,
                         bool restOfLine = false) {
        m_commands.insert(QString::fromLatin1(name), Command{minArgs, maxArgs, restOfLine, std::move(run)});
    };

    define("database", 1, 2, [this](const QStringList &a) {
        const QString kind = a.value(1, QStringLiteral("installed"));
        if (kind != u"installed" && kind != u"empty")
            fail(QStringLiteral("a database is 'installed' or 'empty', not '%1'").arg(kind));
        const QString path = QDir(m_workDirectory).filePath(a[0] + QStringLiteral(".db"));
        try {
            if (kind == u"installed")
                qav::embedded::createDatabase(path);
            else
                qav::SqliteBackend::createDatabaseFile(path);
        } catch (const qav::Error &e) {
            fail(QStringLiteral("cannot make database '%1': %2").arg(a[0], e.description()));
        }
        m_databases.insert(a[0], path);
    });

    auto runSql = [this](const QString &name, const QString &statement) {
        try {
            return qav::embedded::runStatement(databasePath(name), statement);
        } catch (const qav::Error &e) {
            fail(QStringLiteral("SQL on '%1' failed: %2").arg(name, e.description()));
        }
    };

    define("sql", 1, 2, [runSql](const QStringList &a) { runSql(a[0], a[1]); }, true);

    define("query", 1, 2, [this, runSql](const QStringList &a) {
        QJsonArray results;
        for (const qav::SqlResult &result : runSql(a[0], a[1])) {
            if (!result.isRowSet) {
                results.append(QJsonObject{{"rowCount", result.rowsAffected}});
                continue;
            }
            QJsonArray rows;
            for (const QList<qav::SqlValue> &row : result.rows) {
                QJsonArray values;
                for (const qav::SqlValue &value : row)
                    values.append(jsonValue(value));
                rows.append(values);
            }
            results.append(QJsonObject{{"columns", QJsonArray::fromStringList(result.columns)}, {"rows", rows}});
        }
        m_host.trace().write({{"event", "Query"}, {"database", a[0]}, {"results", results}});
    }, true);

    define("set", 1, 2, [this](const QStringList &a) {
        // A quoted value is taken exactly, blanks around it included.
        QString value = a.value(1);
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
            QString error;
            const QList<Token> parsed = tokens(value, &error);
            if (!error.isEmpty() || parsed.size() != 1)
                fail(QStringLiteral("a quoted value is one quoted text"));
            value = parsed.first().text;
        }
        m_host.setSessionValue(a[0], value);
    }, true);

    define("trace-sql", 1, 1, [this](const QStringList &a) {
        if (a[0] != u"on" && a[0] != u"off")
            fail(QStringLiteral("trace-sql takes 'on' or 'off', not '%1'").arg(a[0]));
        traceStatements(m_host.trace(), a[0] == u"on");
    });

    define("echo", 0, 1, [this](const QStringList &a) {
        m_host.trace().write({{"event", "Echo"}, {"text", a.value(0)}});
    }, true);

    define("create", 2, 2, [this](const QStringList &a) {
        if (m_host.site(a[0]))
            fail(QStringLiteral("a control named '%1' exists already").arg(a[0]));
        QString error;
        if (!m_host.createControl(a[0], a[1], &error))
            fail(error);
    });

    define("init", 1, 1, [this](const QStringList &a) {
        QMetaObject::invokeMethod(site(a[0]).control(), "XtenderInit", Qt::DirectConnection);
    });

    define("on-close", 1, 1, [this](const QStringList &a) {
        if (a[0] != u"destroy" && a[0] != u"keep")
            fail(QStringLiteral("on-close takes 'destroy' or 'keep', not '%1'").arg(a[0]));
        m_host.setDestroyOnClose(a[0] == u"destroy");
    });

    define("destroy", 1, 1, [this](const QStringList &a) {
        site(a[0]);
        m_host.destroyControl(a[0]);
    });

    define("notice", 1, 5, [this](const QStringList &a) { m_host.deliverNotice(a[0], a.mid(1)); });

    define("call", 2, 12, [this](const QStringList &a) {
        QWidget *control = site(a[0]).control();
        const QMetaObject *meta = control->metaObject();
        const QByteArray name = a[1].toLatin1();
        const QStringList callArgs = a.mid(2);
        QMetaMethod method;
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod candidate = meta->method(i);
            if (candidate.name() == name && candidate.parameterCount() == callArgs.size()
                && candidate.methodType() != QMetaMethod::Signal)
                method = candidate;
        }
        if (!method.isValid())
            fail(QStringLiteral("control '%1' has no method %2 taking %3 argument(s)")
                     .arg(a[0], a[1]).arg(callArgs.size()));

        // Arguments by the method's parameter types; by-reference ones too.
        std::vector<QVariant> storage(size_t(callArgs.size()));
        QList<QByteArray> typeNames = method.parameterTypes();
        QGenericArgument generic[10];
        for (int i = 0; i < callArgs.size(); ++i) {
            const QByteArray typeName = typeNames[i];
            QByteArray base = typeName;
            base.replace("const ", "").replace("&", "");
            const QString text = callArgs[i];
            QVariant &value = storage[size_t(i)];
            if (base == "QVariant") {
                bool isNumber = false;
                const int number = text.toInt(&isNumber);
                if (text == u"null")
                    value = QVariant();
                else if (isNumber)
                    value = QVariant(number);
                else
                    value = QVariant(text);
                generic[i] = QGenericArgument(typeName.constData(), &value);
                continue;
            }
            value = QVariant(text);
            if (!value.convert(QMetaType::fromName(base)))
                fail(QStringLiteral("'%1' is not a %2").arg(text, QString::fromLatin1(base)));
            generic[i] = QGenericArgument(typeName.constData(), value.data());
        }
        QVariant result;
        QGenericReturnArgument returned;
        if (method.returnMetaType().id() != QMetaType::Void) {
            result = QVariant(method.returnMetaType());
            returned = QGenericReturnArgument(method.typeName(), result.data());
        }
        method.invoke(control, Qt::DirectConnection, returned, generic[0], generic[1], generic[2], generic[3],
                      generic[4], generic[5], generic[6], generic[7], generic[8], generic[9]);
        if (result.isValid()) {
            QJsonValue value = result.typeId() == QMetaType::QString ? QJsonValue(result.toString())
                               : result.typeId() == QMetaType::Bool  ? QJsonValue(result.toBool())
                                                                      : QJsonValue(result.toLongLong());
            m_host.trace().write({{"event", "Return"}, {"control", a[0]}, {"method", a[1]}, {"value", value}});
        }
    });

    define("answer", 1, 1, [this](const QStringList &a) {
        const QString answer = a[0].toLower();
        if (answer == u"yes")
            m_platform.queueAnswer(qav::MessageAnswer::Yes);
        else if (answer == u"no")
            m_platform.queueAnswer(qav::MessageAnswer::No);
        else if (answer == u"ok")
            m_platform.queueAnswer(qav::MessageAnswer::Ok);
        else
            fail(QStringLiteral("an answer is Yes, No or Ok, not '%1'").arg(a[0]));
    });

    define("choose", 1, 1, [this](const QStringList &a) { m_platform.queueMenuChoice(a[0]); });
    define("program", 1, 1, [this](const QStringList &a) { m_platform.queueProgramResult(a[0]); });

    auto mouse = [this](const QStringList &a, int action) {
        QWidget *receiver = &child(a[0], a[1]);
        QPoint centre = receiver->rect().center();
        Qt::MouseButton button = Qt::LeftButton;
        Qt::KeyboardModifiers modifiers;
        for (int i = 2; i < a.size(); ++i) {
            bool ok = false;
            if (a[i].startsWith(u"cell:")) {
                receiver = gridCell(receiver, a[i].mid(5), &centre);
                continue;
            }
            const Qt::MouseButton named = mouseButton(a[i], &ok);
            if (ok) {
                button = named;
                continue;
            }
            const Qt::KeyboardModifier mod = modifier(a[i], &ok);
            if (!ok)
                fail(QStringLiteral("'%1' is neither a mouse button nor a modifier").arg(a[i]));
            modifiers |= mod;
        }
        switch (action) {
        case 0: QTest::mousePress(receiver, button, modifiers, centre); break;
        case 1: QTest::mouseRelease(receiver, button, modifiers, centre); break;
        case 2: QTest::mouseClick(receiver, button, modifiers, centre); break;
        default: QTest::mouseDClick(receiver, button, modifiers, centre); break;
        }
    };
    define("press", 2, 6, [mouse](const QStringList &a) { mouse(a, 0); });
    define("release", 2, 6, [mouse](const QStringList &a) { mouse(a, 1); });
    define("click", 2, 6, [mouse](const QStringList &a) { mouse(a, 2); });
    define("dblclick", 2, 6, [mouse](const QStringList &a) { mouse(a, 3); });

    define("focus", 2, 2, [this](const QStringList &a) {
        QWidget &target = child(a[0], a[1]);
        site(a[0]).window()->activateWindow();
        target.setFocus(Qt::OtherFocusReason);
    });

    define("key", 2, 3, [this](const QStringList &a) {
        const QKeySequence sequence = QKeySequence::fromString(a[1], QKeySequence::PortableText);
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown || sequence[0].key() == 0)
            fail(QStringLiteral("'%1' is not a key").arg(a[1]));
        QWidget *target = nullptr;
        if (a.size() > 2)
            target = &child(a[0], a[2]);
        else
            target = site(a[0]).window()->focusWidget() ? site(a[0]).window()->focusWidget() : site(a[0]).control();
        const QKeyCombination combination = sequence[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    });

    define("type", 3, 3, [this](const QStringList &a) { QTest::keyClicks(&child(a[0], a[1]), a[2]); });

    define("resize", 3, 3, [this](const QStringList &a) {
        bool okWidth = false, okHeight = false;
        const int width = a[1].toInt(&okWidth);
        const int height = a[2].toInt(&okHeight);
        if (!okWidth || !okHeight || width < 0 || height < 0)
            fail(QStringLiteral("a size is two whole numbers of pixels"));
        ControlSite &s = site(a[0]);
        s.window()->resize(width, height);
        s.control()->resize(width, height);
    });

    define("dump", 1, 2, [this](const QStringList &a) {
        QJsonObject event{{"event", "Dump"}, {"control", a[0]}};
        const QJsonObject state = dumpWidget(&child(a[0], a.value(1)));
        for (auto it = state.begin(); it != state.end(); ++it)
            event.insert(it.key(), it.value());
        if (a.size() > 1)
            event.insert("path", a[1]);
        m_host.trace().write(event);
    });

    define("screenshot", 2, 2, [this](const QStringList &a) {
        QWidget *control = site(a[0]).control();
        const QString file = QFileInfo(a[1]).isAbsolute() ? a[1] : QDir::current().filePath(a[1]);
        if (!control->grab().save(file, "PNG"))
            fail(QStringLiteral("cannot save the screenshot '%1'").arg(file));
        m_host.trace().write({{"event", "Screenshot"}, {"control", a[0]}, {"file", a[1]}});
    });
}

} // namespace qavhost
