/*
 * Plays a TaskCentre client from what a script declared, and traces what the caller does with it.
 * Script commands fill the servers, the tasks and a queue of outcomes for each call name.
 * createClient then starts a chain: a client gives a session at Logon, a session gives a task, a
 * task gives its variables. The objects carry copies of one Context that refers back to the
 * ScriptTaskCentre, and their destructors write through it, so the ScriptTaskCentre and its Trace
 * must outlive them. The scripted calls ask takeOutcome first and do their ordinary work only when
 * it returns false.
 */
#include "qav-host/ScriptTaskCentre.h"

#include "platform/Error.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

namespace {

namespace tc = qav::taskcentre;

// Both the name a creation is matched against and the last argument of the errors thrown here.
const QString ClassName = QStringLiteral("Iwcltcp.TCAPI");
constexpr int AutomationError = 440;

// The calls whose outcome a script can set, and those of them that can
// return nothing.
const QStringList Calls = {QStringLiteral("create"),         QStringLiteral("Logon"),    QStringLiteral("OpenTaskItem"),
                           QStringLiteral("Variables"),      QStringLiteral("Count"),    QStringLiteral("Item"),
                           QStringLiteral("Name"),           QStringLiteral("VarType"),  QStringLiteral("VarFlags"),
                           QStringLiteral("ParameterValue"), QStringLiteral("QueueTask")};
// A name belongs here only if its call acts on the true that takeOutcome returns. Count or Name
// ignore that result, so a "nothing" queued for them would be used up without effect.
const QStringList CallsReturningNothing
    = {QStringLiteral("Logon"), QStringLiteral("OpenTaskItem"), QStringLiteral("Variables"), QStringLiteral("Item")};

// What every object of one client shares: the scripted client, the client's
// number (1 for the first created in the run) and, below a session, the task.
struct Context
{
    ScriptTaskCentre &owner;
    int client;
    // Stays 0 in the contexts of clients and sessions; OpenTaskItem sets it in the copy it gives
    // to the task.
    qint32 task = 0;

    void write(QJsonObject event) const
    {
        event.insert(QStringLiteral("client"), client);
        owner.trace().write(event);
    }
    void released(const char *object, bool withTask) const
    {
        // Clients and sessions pass withTask as false, so their release lines carry no meaningless
        // task 0.
        QJsonObject event{{u"event"_s, u"TaskCentreRelease"_s}, {u"object"_s, QLatin1StringView(object)}};
        if (withTask)
            event.insert(QStringLiteral("task"), task);
        write(event);
    }
};

struct VariableState
{
    ScriptTaskCentre::VariableDefinition definition;
    // Setting an empty text still counts as setting: QueueTask then traces "" and keeps null for a
    // variable that was never set.
    std::optional<QString> value; // none until the action sets it
};

// The variables of one opened task; every collection read from it sees them.
using TaskVariables = std::shared_ptr<QList<VariableState>>;

// Holds no value of its own, only an index into the shared list, so a value set here is what
// QueueTask later reads. The list must not shrink or be reordered while such an object exists.
class ScriptedVariable final : public tc::Variable
{
public:
    ScriptedVariable(Context context, TaskVariables variables, int index)
        : m_context(std::move(context)),
          m_variables(std::move(variables)),
          m_index(index)
    {
    }

    QString Name() const override
    {
        m_context.owner.takeOutcome(QStringLiteral("Name"));
        return state().definition.name;
    }
    qint32 VarType() const override
    {
        m_context.owner.takeOutcome(QStringLiteral("VarType"));
        return state().definition.type;
    }
    qint32 VarFlags() const override
    {
        m_context.owner.takeOutcome(QStringLiteral("VarFlags"));
        return state().definition.flags;
    }
    void setParameterValue(const QString &value) override
    {
        // Taken before the value changes, so a scripted failure leaves the old value in place and
        // writes no TaskCentreSet line.
        m_context.owner.takeOutcome(QStringLiteral("ParameterValue"));
        (*m_variables)[m_index].value = value;
        m_context.write({{u"event"_s, u"TaskCentreSet"_s},
                         {u"task"_s, m_context.task},
                         {u"index"_s, m_index},
                         {u"name"_s, state().definition.name},
                         {u"value"_s, value}});
    }

private:
    const VariableState &state() const { return m_variables->at(m_index); }

    Context m_context;
    TaskVariables m_variables;
    int m_index;
};

class ScriptedVariables final : public tc::Variables
{
public:
    ScriptedVariables(Context context, TaskVariables variables) : m_context(std::move(context))
    {
        // The items follow the order of declaration, which makes the index of Item the same as the
        // index in the trace.
        for (int i = 0; i < variables->size(); ++i)
            m_items.push_back(std::make_unique<ScriptedVariable>(m_context, variables, i));
    }
    ~ScriptedVariables() override { m_context.released("variables", true); }

    qint32 Count() const override
    {
        m_context.owner.takeOutcome(QStringLiteral("Count"));
        return qint32(m_items.size());
    }
    tc::Variable *Item(qint16 &index) override
    {
        // The scripted outcome comes before the range check, so a queued "nothing" gives null even
        // for an index that would otherwise throw.
        if (m_context.owner.takeOutcome(QStringLiteral("Item")))
            return nullptr;
        // Indexes start at 0: with three variables, 0 to 2 are accepted, while 3 and -1 throw.
        if (index < 0 || size_t(index) >= m_items.size())
            throw qav::Error(qav::errors::SubscriptOutOfRange, QStringLiteral("Subscript out of range"), ClassName);
        // The collection keeps ownership; the pointer is good only as long as the collection
        // lives.
        return m_items[size_t(index)].get();
    }

private:
    Context m_context;
    std::vector<std::unique_ptr<ScriptedVariable>> m_items;
};

class ScriptedTask final : public tc::Task
{
public:
    ScriptedTask(Context context, const QList<ScriptTaskCentre::VariableDefinition> &definitions)
        : m_context(std::move(context)),
          m_variables(std::make_shared<QList<VariableState>>())
    {
        // The definitions are copied at opening, so a variable declared later reaches only tasks
        // opened after it, and each opening starts with no values set.
        for (const ScriptTaskCentre::VariableDefinition &definition : definitions)
            m_variables->append(VariableState{definition, std::nullopt});
    }
    ~ScriptedTask() override { m_context.released("task", true); }

    std::unique_ptr<tc::Variables> GetVariables() override
    {
        if (m_context.owner.takeOutcome(QStringLiteral("Variables")))
            return nullptr;
        // Each call builds a new collection over the same list. A value set through one collection
        // shows in the others and outlives the collection, because the task holds the list too.
        return std::make_unique<ScriptedVariables>(m_context, m_variables);
    }

    void QueueTask() override
    {
        // A scripted failure throws here, before any TaskCentreQueue line. A successful call
        // clears nothing, so queueing twice writes the current values twice.
        m_context.owner.takeOutcome(QStringLiteral("QueueTask"));
        QJsonArray variables;
        for (const VariableState &variable : std::as_const(*m_variables)) {
            variables.append(
                QJsonObject{{u"name"_s, variable.definition.name},
                            {u"type"_s, variable.definition.type},
                            {u"flags"_s, variable.definition.flags},
                            {u"value"_s, variable.value ? QJsonValue(*variable.value) : QJsonValue(QJsonValue::Null)}});
        }
        m_context.write({{u"event"_s, u"TaskCentreQueue"_s}, {u"task"_s, m_context.task}, {u"variables"_s, variables}});
    }

private:
    Context m_context;
    TaskVariables m_variables;
};

class ScriptedSession final : public tc::Session
{
public:
    explicit ScriptedSession(Context context) : m_context(std::move(context)) {}
    ~ScriptedSession() override { m_context.released("session", false); }

    std::unique_ptr<tc::Task> OpenTaskItem(qint32 &taskId) override
    {
        // A scripted failure leaves the method here, so the trace then shows TaskCentreFail and no
        // TaskCentreOpenTask line.
        const bool nothing = m_context.owner.takeOutcome(QStringLiteral("OpenTaskItem"));
        const ScriptTaskCentre::TaskDefinition *definition = m_context.owner.task(taskId);
        QJsonObject event{{u"event"_s, u"TaskCentreOpenTask"_s}, {u"task"_s, taskId}};
        // The first reason that applies wins, and the null test must stay ahead of the read of
        // denied. With task 7 undeclared and nothing queued, the line says opened false, "unknown
        // task".
        const char *reason = nothing              ? "scripted"
                             : !definition        ? "unknown task"
                             : definition->denied ? "access denied"
                                                  : nullptr;
        event.insert(QStringLiteral("opened"), reason == nullptr);
        if (reason)
            event.insert(QStringLiteral("reason"), QLatin1String(reason));
        m_context.write(event);
        if (reason)
            return nullptr;
        // A copy, so the session's own context keeps task 0 and the session can open further tasks
        // under their own numbers.
        Context context = m_context;
        context.task = taskId;
        return std::make_unique<ScriptedTask>(context, definition->variables);
    }

private:
    Context m_context;
};

class ScriptedClient final : public tc::Client
{
public:
    explicit ScriptedClient(Context context) : m_context(std::move(context)) {}
    ~ScriptedClient() override { m_context.released("client", false); }

    std::unique_ptr<tc::Session> Logon(qint16 mode, QString &server, QString &user, QString &password) override
    {
        const bool nothing = m_context.owner.takeOutcome(QStringLiteral("Logon"));
        // A scripted "nothing" and refused credentials look the same from here on: the line shows
        // session false and the caller gets null.
        const bool accepted = !nothing && m_context.owner.accepts(server, user, password);
        // Never the password.
        m_context.write({{u"event"_s, u"TaskCentreLogon"_s},
                         {u"mode"_s, mode},
                         {u"server"_s, server},
                         {u"user"_s, user},
                         {u"session"_s, accepted}});
        if (!accepted)
            return nullptr;
        return std::make_unique<ScriptedSession>(m_context);
    }

private:
    Context m_context;
};

bool parseNumber(const QString &text, qint32 *number)
{
    // toInt gives 0 when it fails, so "12x" leaves *number at 0 and returns false; callers must
    // check the result before using the number.
    bool ok = false;
    *number = text.toInt(&ok);
    return ok;
}

} // namespace

ScriptTaskCentre::ScriptTaskCentre(Trace &trace) : m_trace(trace)
{
}

ScriptTaskCentre::~ScriptTaskCentre()
{
    // The registration holds a pointer to this object, which must be withdrawn before the object
    // is gone.
    tc::unregisterFactory(this);
}

void ScriptTaskCentre::install()
{
    m_installed = true;
    tc::registerFactory(this);
}

void ScriptTaskCentre::addServer(const QString &server, const QString &user, const QString &password)
{
    m_servers.append(Server{server, user, password});
    // Whatever happens, the trace never shows it.
    m_trace.addSecret(password);
}

void ScriptTaskCentre::addTask(qint32 number, bool denied)
{
    // Creates the task or changes an existing one, whose variables are kept. After "task 5
    // denied", a plain "task 5" lets it be opened again.
    m_tasks[number].denied = denied;
}

void ScriptTaskCentre::addVariable(qint32 task, const VariableDefinition &variable)
{
    m_tasks[task].variables.append(variable);
}

const ScriptTaskCentre::TaskDefinition *ScriptTaskCentre::task(qint32 number) const
{
    const auto found = m_tasks.constFind(number);
    // The pointer leads into m_tasks, so it is meant for use at once, not for keeping across later
    // declarations.
    return found == m_tasks.cend() ? nullptr : &*found;
}

bool ScriptTaskCentre::accepts(const QString &server, const QString &user, const QString &password) const
{
    // All three texts must match within one entry, letter case included; one server can be
    // declared several times with different users.
    for (const Server &known : m_servers) {
        if (known.server == server && known.user == user && known.password == password)
            return true;
    }
    return false;
}

bool ScriptTaskCentre::takeOutcome(const QString &call)
{
    auto queue = m_outcomes.find(call);
    // A queue stays in the map after its last outcome is taken, so an empty one has to count as
    // none.
    if (queue == m_outcomes.end() || queue->isEmpty())
        return false;
    // Each outcome serves one call, in the order queued. With two failures queued for Name, the
    // first two calls fail and the third runs normally.
    const Outcome outcome = queue->dequeue();
    if (outcome.nothing)
        return true;
    // Written before the throw, since the calling method never gets as far as its own trace line.
    m_trace.write({{u"event"_s, u"TaskCentreFail"_s}, {u"call"_s, call}, {u"error"_s, outcome.error}});
    throw qav::Error(AutomationError, outcome.error, ClassName);
}

QStringList ScriptTaskCentre::classNames() const
{
    return {ClassName};
}

std::unique_ptr<tc::Client> ScriptTaskCentre::createClient(const QString &className)
{
    // Null here uses up no outcome, so one queued for "create" waits for a creation that matches.
    if (!m_installed || className.compare(ClassName, Qt::CaseInsensitive) != 0)
        return nullptr;
    // The result can be ignored because command refuses "nothing" for create. A scripted failure
    // throws before the count goes up, so failed creations take no client number.
    takeOutcome(QStringLiteral("create"));
    const int number = ++m_clients;
    m_trace.write({{u"event"_s, u"TaskCentreCreate"_s}, {u"class"_s, className}, {u"client"_s, number}});
    return std::make_unique<ScriptedClient>(Context{*this, number});
}

QString ScriptTaskCentre::unusedOutcomes() const
{
    QStringList calls;
    for (auto it = m_outcomes.cbegin(); it != m_outcomes.cend(); ++it) {
        // A name is repeated for each outcome left: two for Item and one for Logon give 3 and
        // "Item, Item, Logon".
        for (qsizetype i = 0; i < it->size(); ++i)
            calls.append(it.key());
    }
    if (calls.isEmpty())
        return {};
    return QStringLiteral("%1 queued TaskCentre outcome(s) were never used (%2)")
        .arg(calls.size())
        .arg(calls.join(QStringLiteral(", ")));
}

QString ScriptTaskCentre::command(const QStringList &words)
{
    // value(0) gives an empty text when there are no words, which ends in the unknown command
    // message.
    const QString sub = words.value(0);
    const qsizetype count = words.size();
    const auto usage = [](const char *text) { return QStringLiteral("usage: taskcentre %1").arg(QLatin1String(text)); };

    if (sub == u"install") {
        if (count != 1)
            return usage("install");
        install();
        return {};
    }
    if (sub == u"server") {
        if (count != 4)
            return usage("server SERVER USER PASSWORD");
        addServer(words[1], words[2], words[3]);
        return {};
    }
    if (sub == u"task") {
        qint32 number = 0;
        if (count < 2 || count > 3 || !parseNumber(words[1], &number) || (count == 3 && words[2] != u"denied"))
            return usage("task NUMBER [denied]");
        addTask(number, count == 3);
        return {};
    }
    if (sub == u"variable") {
        qint32 number = 0;
        VariableDefinition variable;
        // The count tests come first so that no word past the end is read. "variable 7 Total 8"
        // has four words: it sets type 8 and leaves flags at its default of 1.
        if (count < 3 || count > 5 || !parseNumber(words[1], &number)
            || (count > 3 && !parseNumber(words[3], &variable.type))
            || (count > 4 && !parseNumber(words[4], &variable.flags)))
            return usage("variable TASK NAME [TYPE [FLAGS]]");
        // addVariable would create a missing task without a word, so a mistyped number has to be
        // caught here.
        if (!m_tasks.contains(number))
            return QStringLiteral("no TaskCentre task %1; declare it with 'taskcentre task %1'").arg(number);
        variable.name = words[2];
        addVariable(number, variable);
        return {};
    }
    if (sub == u"nothing") {
        if (count != 2 || !CallsReturningNothing.contains(words[1]))
            return usage("nothing Logon|OpenTaskItem|Variables|Item");
        m_outcomes[words[1]].enqueue(Outcome{true, {}});
        return {};
    }
    if (sub == u"fail") {
        if (count != 3 || !Calls.contains(words[1]))
            return QStringLiteral("usage: taskcentre fail CALL \"ERROR TEXT\"; CALL is one of ") + Calls.join(u' ');
        m_outcomes[words[1]].enqueue(Outcome{false, words[2]});
        return {};
    }
    return QStringLiteral("unknown taskcentre command '%1' (install, server, task, variable, nothing, fail)").arg(sub);
}

} // namespace qavhost
