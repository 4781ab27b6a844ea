#pragma once

#include <QMap>
#include <QString>

namespace qavhost {

// What the desktop host connects with: the database's server value (an
// embedded database file, "sqlite:/path", or an ODBC data source name), the
// database, the SQL login and its password, and the iMIS user.
struct ConnectionValues
{
    QString server;
    QString database;
    QString sqlUser;
    QString password;
    QString imisUser;
    bool rememberPassword = false;

    // From and into the host's session values.
    static ConnectionValues fromSession(const QMap<QString, QString> &session);
    void toSession(QMap<QString, QString> &session) const;
};

// Why these values cannot work, naming the field; empty when they can.
QString connectionProblem(const ConnectionValues &values);

} // namespace qavhost
