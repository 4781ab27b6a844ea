/*
 * Builds a new embedded database from SQL scripts compiled into the program as Qt resources, and
 * runs statement texts on such a file through a short-lived Connection.
 */
#include "data/EmbeddedDatabase.h"

#include "data/Connection.h"
#include "data/SqliteBackend.h"
#include "platform/Error.h"

#include <QFile>

// Stays outside the namespace because Q_INIT_RESOURCE declares a global function and does not link
// from inside one.
static void initEmbeddedResources()
{
    Q_INIT_RESOURCE(embedded);
}

namespace qav::embedded {

QString installScript(const QString &name)
{
    initEmbeddedResources();
    QFile file(QStringLiteral(":/qav/sql/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(53, QStringLiteral("File not found: ") + name, QStringLiteral("QAV"));
    return QString::fromUtf8(file.readAll());
}

void createDatabase(const QString &path)
{
    SqliteBackend::createDatabaseFile(path);
    // The file must exist by now, and each script runs on a connection of its own.
    runStatement(path, installScript(QStringLiteral("QAV_install.sql")));
    runStatement(path, installScript(QStringLiteral("QAV_fixed_text.sql")));
}

QList<SqlResult> runStatement(const QString &path, const QString &statement)
{
    Connection connection;
    ConnectionSettings settings;
    settings.target.server = Connection::EmbeddedPrefix + path;
    settings.applicationName = QStringLiteral("QAV");
    connection.open(settings);
    QList<SqlResult> results = connection.execute(statement);
    // The results were fetched whole, so they outlive the connection.
    connection.close();
    return results;
}

} // namespace qav::embedded
