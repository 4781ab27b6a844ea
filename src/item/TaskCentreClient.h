#pragma once

#include "generated/qavdetail_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The TaskCentre client as the alert item uses it. TaskCentre is an outside
// automation product; its client is installed on the workstation beside the
// host, not shipped with the controls. A site installs one as a Qt plug-in
// (see TaskCentreClientFactory) and the item creates it by class name each time
// a TaskCentre action runs. Every call may throw qav::Error; a call that
// "returns nothing" returns a null pointer.
namespace qav::taskcentre {

class Variable
{
public:
    virtual ~Variable() = default;
    virtual QString Name() const = 0;
    virtual qint32 VarType() const = 0;
    virtual qint32 VarFlags() const = 0;
    // The value that the queued task will see.
    virtual void setParameterValue(const QString &value) = 0;
};

class Variables
{
public:
    virtual ~Variables() = default;
    virtual qint32 Count() const = 0;
    // The variable at an index counted from 0; owned by the collection.
    virtual Variable *Item(qint16 &index) = 0;
};

class Task
{
public:
    virtual ~Task() = default;
    virtual std::unique_ptr<Variables> GetVariables() = 0;
    virtual void QueueTask() = 0;
};

class Session
{
public:
    virtual ~Session() = default;
    virtual std::unique_ptr<Task> OpenTaskItem(qint32 &taskId) = 0;
};

class Client
{
public:
    virtual ~Client() = default;
    virtual std::unique_ptr<Session> Logon(qint16 mode, QString &server, QString &user, QString &password) = 0;
};

// What a TaskCentre client plug-in offers: clients by class name
// ("Iwcltcp.TCAPI"). Plug-ins live in the folder "qav-taskcentre" under one of
// Qt's plug-in paths (QCoreApplication::libraryPaths(), QT_PLUGIN_PATH), or in
// the folders named by the environment variable QAV_TASKCENTRE_PLUGINS.
class ClientFactory
{
public:
    virtual ~ClientFactory() = default;
    virtual QStringList classNames() const = 0;
    // A new client, or nullptr when the class is not one of this factory's.
    virtual std::unique_ptr<Client> createClient(const QString &className) = 0;
};

// Creates a client by class name from the factories registered in this
// process or found as plug-ins; throws qav::Error (429) when none offers it.
QAVDETAIL_EXPORT std::unique_ptr<Client> createClient(const QString &className);

// A factory that this process offers without a plug-in (a stand-in host's
// scripted client). The caller keeps it alive until it unregisters it.
QAVDETAIL_EXPORT void registerFactory(ClientFactory *factory);
QAVDETAIL_EXPORT void unregisterFactory(ClientFactory *factory);

} // namespace qav::taskcentre

#define QavTaskCentreClientFactory_iid "com.velquor.QAV.TaskCentreClientFactory/1"
Q_DECLARE_INTERFACE(qav::taskcentre::ClientFactory, QavTaskCentreClientFactory_iid)
