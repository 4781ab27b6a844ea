#include "item/TaskCentreClient.h"

#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QPluginLoader>

namespace qav::taskcentre {

namespace {

// Created at first use, so a factory may register even while other static objects are still being
// initialised.
QList<ClientFactory *> &registeredFactories()
{
    static QList<ClientFactory *> factories;
    return factories;
}

// The order decides which plug-in is asked first: with ":" as separator, "/a:/b" puts /a and /b
// before Qt's own paths.
QStringList pluginFolders()
{
    QStringList folders;
    const QString named = qEnvironmentVariable("QAV_TASKCENTRE_PLUGINS");
    if (!named.isEmpty())
        folders += named.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &path : QCoreApplication::libraryPaths())
        folders.append(QDir(path).filePath(QStringLiteral("qav-taskcentre")));
    return folders;
}

// The factories of the plug-ins installed on this workstation. A plug-in that
// does not load, or is of another kind, is passed over.
QList<ClientFactory *> pluginFactories()
{
    QList<ClientFactory *> factories;
    for (const QString &folder : pluginFolders()) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList(QDir::Files)) {
            if (!QLibrary::isLibrary(file))
                continue;
            // The loader's end does not unload the library, so the factory pointer outlives this
            // loop.
            QPluginLoader loader(dir.filePath(file));
            if (auto *factory = qobject_cast<ClientFactory *>(loader.instance()))
                factories.append(factory);
        }
    }
    return factories;
}

} // namespace

std::unique_ptr<Client> createClient(const QString &className)
{
    for (ClientFactory *factory : registeredFactories() + pluginFactories()) {
        if (factory->classNames().contains(className, Qt::CaseInsensitive)) {
            // A factory that lists the class but returns null leaves the turn to the next.
            if (std::unique_ptr<Client> client = factory->createClient(className))
                return client;
        }
    }
    throw Error(errors::CannotCreateObject,
                QStringLiteral("Cannot create the object \"%1\": no TaskCentre client is installed").arg(className),
                QStringLiteral("QAVDetail"));
}

void registerFactory(ClientFactory *factory)
{
    if (factory && !registeredFactories().contains(factory))
        registeredFactories().append(factory);
}

void unregisterFactory(ClientFactory *factory)
{
    registeredFactories().removeAll(factory);
}

} // namespace qav::taskcentre
