#include "EmbeddedDatabase.h"

#include "Error.h"
#include "SqliteBackend.h"

#include <QFile>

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
    SqliteBackend database;
    ConnectionSettings settings;
    settings.dataSource = QStringLiteral("sqlite:") + path;
    settings.applicationName = QStringLiteral("QAV");
    database.open(settings);
    database.execute(installScript(QStringLiteral("QAV_install.sql")));
    database.execute(installScript(QStringLiteral("QAV_fixed_text.sql")));
    database.close();
}

} // namespace qav::embedded
