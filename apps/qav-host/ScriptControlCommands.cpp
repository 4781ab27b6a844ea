// Script commands for the hosted controls: created under a script name,
// initialised, sent notices, called, resized and destroyed.

#include "qav-host/ScriptCommands.h"
#include "qav-host/ScriptRunner.h"

#include <QMetaMethod>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

namespace {

// create NAME CLASS
void create(ScriptRunner &runner, const QStringList &a)
{
    if (runner.host().site(a[0]))
        runner.fail(QStringLiteral("a control named '%1' exists already").arg(a[0]));
    QString error;
    if (!runner.host().createControl(a[0], a[1], &error))
        runner.fail(error);
}

// init NAME
void init(ScriptRunner &runner, const QStringList &a)
{
    QMetaObject::invokeMethod(runner.site(a[0]).control(), "XtenderInit", Qt::DirectConnection);
}

// on-close destroy|keep
void onClose(ScriptRunner &runner, const QStringList &a)
{
    if (a[0] != u"destroy" && a[0] != u"keep")
        runner.fail(QStringLiteral("on-close takes 'destroy' or 'keep', not '%1'").arg(a[0]));
    runner.host().setDestroyOnClose(a[0] == u"destroy");
}

// destroy NAME
void destroy(ScriptRunner &runner, const QStringList &a)
{
    runner.site(a[0]);
    runner.host().destroyControl(a[0]);
}

// notice NOTICE [ARG...]
void notice(ScriptRunner &runner, const QStringList &a)
{
    runner.host().deliverNotice(a[0], a.mid(1));
}

// The control's method of that name with that many parameters (the last one
// declared when there are several); signals are not called.
QMetaMethod findMethod(const QWidget *control, const QString &name, qsizetype parameterCount)
{
    const QMetaObject *meta = control->metaObject();
    const QByteArray latin1Name = name.toLatin1();
    QMetaMethod method;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod candidate = meta->method(i);
        if (candidate.name() == latin1Name && candidate.parameterCount() == parameterCount
            && candidate.methodType() != QMetaMethod::Signal)
            method = candidate;
    }
    return method;
}

// One argument of a call as the parameter's type takes it (by-reference ones
// too), kept in *value for the call. A QVariant parameter takes null, a whole
// number or a text.
QGenericArgument callArgument(ScriptRunner &runner, const QByteArray &typeName, const QString &text, QVariant &value)
{
    QByteArray base = typeName;
    base.replace("const ", "").replace("&", "");
    if (base == "QVariant") {
        bool isNumber = false;
        const int number = text.toInt(&isNumber);
        if (text == u"null")
            value = QVariant();
        else if (isNumber)
            value = QVariant(number);
        else
            value = QVariant(text);
        return QGenericArgument(typeName.constData(), &value);
    }
    value = QVariant(text);
    if (!value.convert(QMetaType::fromName(base)))
        runner.fail(QStringLiteral("'%1' is not a %2").arg(text, QString::fromLatin1(base)));
    return QGenericArgument(typeName.constData(), value.data());
}

QJsonValue returnedJson(const QVariant &result)
{
    return result.typeId() == QMetaType::QString ? QJsonValue(result.toString())
           : result.typeId() == QMetaType::Bool  ? QJsonValue(result.toBool())
                                                 : QJsonValue(result.toLongLong());
}

// call NAME METHOD [ARG...]: what the method returns goes into the trace.
void call(ScriptRunner &runner, const QStringList &a)
{
    QWidget *control = runner.site(a[0]).control();
    const QStringList callArgs = a.mid(2);
    const QMetaMethod method = findMethod(control, a[1], callArgs.size());
    if (!method.isValid())
        runner.fail(
            QStringLiteral("control '%1' has no method %2 taking %3 argument(s)").arg(a[0], a[1]).arg(callArgs.size()));

    std::vector<QVariant> storage(size_t(callArgs.size()));
    const QList<QByteArray> typeNames = method.parameterTypes();
    QGenericArgument generic[10];
    for (int i = 0; i < callArgs.size(); ++i)
        generic[i] = callArgument(runner, typeNames[i], callArgs[i], storage[size_t(i)]);
    QVariant result;
    QGenericReturnArgument returned;
    if (method.returnMetaType().id() != QMetaType::Void) {
        result = QVariant(method.returnMetaType());
        returned = QGenericReturnArgument(method.typeName(), result.data());
    }
    method.invoke(control, Qt::DirectConnection, returned, generic[0], generic[1], generic[2], generic[3], generic[4],
                  generic[5], generic[6], generic[7], generic[8], generic[9]);
    if (result.isValid()) {
        runner.host().trace().write(
            {{u"event"_s, u"Return"_s}, {u"control"_s, a[0]}, {u"method"_s, a[1]}, {u"value"_s, returnedJson(result)}});
    }
}

// resize NAME WIDTH HEIGHT: the control and its window.
void resize(ScriptRunner &runner, const QStringList &a)
{
    bool okWidth = false, okHeight = false;
    const int width = a[1].toInt(&okWidth);
    const int height = a[2].toInt(&okHeight);
    if (!okWidth || !okHeight || width < 0 || height < 0)
        runner.fail(QStringLiteral("a size is two whole numbers of pixels"));
    ControlSite &site = runner.site(a[0]);
    site.window()->resize(width, height);
    site.control()->resize(width, height);
}

constexpr ScriptCommand Commands[] = {
    {"create", 2, 2, ScriptCommand::Words, create},    {"init", 1, 1, ScriptCommand::Words, init},
    {"on-close", 1, 1, ScriptCommand::Words, onClose}, {"destroy", 1, 1, ScriptCommand::Words, destroy},
    {"notice", 1, 5, ScriptCommand::Words, notice},    {"call", 2, 12, ScriptCommand::Words, call},
    {"resize", 3, 3, ScriptCommand::Words, resize},
};

} // namespace

ScriptCommandTable controlCommands()
{
    return Commands;
}

} // namespace qavhost
