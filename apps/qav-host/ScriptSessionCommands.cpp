// Script commands for the host's session values and its trace.

#include "qav-host/ScriptCommands.h"
#include "qav-host/ScriptRunner.h"
#include "qav-host/ScriptTokens.h"
#include "qav-host/StatementTrace.h"

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

namespace {

// set NAME VALUE...: a quoted value is taken exactly, blanks around it included.
void setSessionValue(ScriptRunner &runner, const QStringList &a)
{
    QString value = a.value(1);
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
        QString error;
        const QList<script::Token> parsed = script::tokens(value, &error);
        if (!error.isEmpty() || parsed.size() != 1)
            runner.fail(QStringLiteral("a quoted value is one quoted text"));
        value = parsed.first().text;
    }
    runner.host().setSessionValue(a[0], value);
}

// trace-sql on|off
void traceSql(ScriptRunner &runner, const QStringList &a)
{
    if (a[0] != u"on" && a[0] != u"off")
        runner.fail(QStringLiteral("trace-sql takes 'on' or 'off', not '%1'").arg(a[0]));
    traceStatements(runner.host().trace(), a[0] == u"on");
}

// echo TEXT...
void echo(ScriptRunner &runner, const QStringList &a)
{
    runner.host().trace().write({{u"event"_s, u"Echo"_s}, {u"text"_s, a.value(0)}});
}

constexpr ScriptCommand Commands[] = {
    {"set", 1, 2, ScriptCommand::RestOfLine, setSessionValue},
    {"trace-sql", 1, 1, ScriptCommand::Words, traceSql},
    {"echo", 0, 1, ScriptCommand::RestOfLine, echo},
};

} // namespace

ScriptCommandTable sessionCommands()
{
    return Commands;
}

} // namespace qavhost
