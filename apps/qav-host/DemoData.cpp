#include "DemoData.h"

#include "Connection.h"
#include "Error.h"

#include <QFile>

namespace qavhost {

void loadDemoData(const QString &databasePath)
{
    QFile file(QStringLiteral(":/qav-host/demo_data.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw qav::Error(53, QStringLiteral("the demo data is missing from qav-host"), QStringLiteral("qav-host"));
    qav::Connection connection;
    qav::ConnectionSettings settings;
    settings.dataSource = QString(qav::Connection::EmbeddedPrefix) + databasePath;
    settings.applicationName = QStringLiteral("qav-host");
    connection.open(settings);
    connection.execute(QString::fromUtf8(file.readAll()));
    connection.close();
}

} // namespace qavhost
