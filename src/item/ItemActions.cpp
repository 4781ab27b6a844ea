#include "item/ItemActions.h"

#include "item/ActionText.h"
#include "item/TaskCentreAction.h"
#include "item/ctlAlertDetail.h"

namespace qav {

namespace {

const QString Object = QStringLiteral("ctlAlertDetail");

// Whether the container offers an operation of that signature; asking first
// keeps Qt from warning about an operation that is simply not there.
bool offers(const QObject *container, const char *signature)
{
    return container && container->metaObject()->indexOfMethod(signature) >= 0;
}

} // namespace

ItemActions::ItemActions(ctlAlertDetail &item, PlatformSource platform, const ErrorReporter &reporter)
    : m_item(item),
      m_platform(std::move(platform)),
      m_reporter(reporter)
{
}

Procedure ItemActions::procedure(const QString &name) const
{
    return guardedProcedure(&m_item, m_reporter, Object, name);
}

// A container that does not say is taken to be SQL Server, whose nested
// comments are the stricter reading.
sql::Dialect ItemActions::containerDialect() const
{
    QObject *container = m_item.parent();
    int dialect = int(sql::Dialect::SqlServer);
    if (offers(container, "sqlDialect()"))
        QMetaObject::invokeMethod(container, "sqlDialect", Qt::DirectConnection, Q_RETURN_ARG(int, dialect));
    return sql::Dialect(dialect);
}

QString ItemActions::FetchTaskCentreServerAlias(QString &alias) const
{
    QString definition;
    QObject *container = m_item.parent();
    if (!offers(container, "FetchTaskCentreServerAlias(QString&)")
        || !QMetaObject::invokeMethod(container, "FetchTaskCentreServerAlias", Qt::DirectConnection,
                                      Q_RETURN_ARG(QString, definition), Q_ARG(QString &, alias))) {
        throw Error(errors::NoSuchOperation, QStringLiteral("Object doesn't support this property or method"),
                    QLatin1String(ctlAlertDetail::LibraryName));
    }
    return definition;
}

bool ItemActions::DoActionParentSQL(QString &psRunCommand)
{
    // Whatever goes wrong in the container is its own business: the panel
    // reports its failures, and a container without the operation is passed
    // over, so the SQL kind counts as launched once the call has returned.
    Procedure proc;
    proc.guard(&m_item);
    proc.step(100, [&] {
        QObject *container = m_item.parent();
        if (offers(container, "DoActionSQL(QString&)"))
            QMetaObject::invokeMethod(container, "DoActionSQL", Qt::DirectConnection, Q_ARG(QString &, psRunCommand));
    });
    return true;
}

bool ItemActions::DoActionLaunch(const QString &actionText, bool replaceId)
{
    Procedure proc = procedure(QStringLiteral("DoActionLaunch"));
    bool result = true;
    ProgramStart start;
    qint64 task = 0;
    proc.step(100, [&] { start = action::launchCommand(actionText, m_item.KeyValue(), replaceId); });
    if (!proc.step(110, [&] {
            action::checkLaunchable(start);
            task = m_item.platform().startProgram(start);
        }))
        result = false;
    proc.step(120, [&] {
        if (task == 0) {
            m_item.platform().messageBox(action::launchFailureText(m_item.Seqn(), start.commandLine),
                                         QLatin1String(ctlAlertDetail::DefaultTitle), MessageIcon::Critical,
                                         MessageButtons::Ok);
            result = false;
        }
    });
    return result && proc.alive();
}

bool ItemActions::DoActionTaskCentre(QString &actionText)
{
    return taskcentre::TaskCentreAction(*this).DoActionTaskCentre(actionText);
}

} // namespace qav
