/*
 * Copies the connection values out of the session map and back, and checks whether they can work.
 * Reading takes the values as they stand; writing and checking trim all but the password.
 */
#include "ConnectionValues.h"

#include "SessionKeys.h"

#include <QFileInfo>

namespace qavhost {

namespace {

const QString EmbeddedPrefix = QStringLiteral("sqlite:");

} // namespace

// A missing key gives an empty string. The session holds no remember choice, so rememberPassword
// keeps its default of false.
ConnectionValues ConnectionValues::fromSession(const QMap<QString, QString> &session)
{
    ConnectionValues values;
    values.server = session.value(QStringLiteral("lvSession.SQLHostName"));
    values.database = session.value(QStringLiteral("lvSession.SQLDatabase"));
    values.sqlUser = session.value(QStringLiteral("lvSession.SQLUserId"));
    values.password = session.value(QLatin1String(PasswordKey));
    values.imisUser = session.value(QStringLiteral("lvSession.UserId"));
    return values;
}

// Replaces these five entries, with empty values too, and leaves the other keys of the session
// alone.
void ConnectionValues::toSession(QMap<QString, QString> &session) const
{
    session.insert(QStringLiteral("lvSession.SQLHostName"), server.trimmed());
    session.insert(QStringLiteral("lvSession.SQLDatabase"), database.trimmed());
    session.insert(QStringLiteral("lvSession.SQLUserId"), sqlUser.trimmed());
    session.insert(QLatin1String(PasswordKey), password);
    session.insert(QStringLiteral("lvSession.UserId"), imisUser.trimmed());
}

QString connectionProblem(const ConnectionValues &values)
{
    const QString server = values.server.trimmed();
    if (server.isEmpty())
        return QStringLiteral("The server value is empty: name an embedded database file or an ODBC data source.");
    // The prefix matches in any letter case and is cut off by its length of 7: "SQLite:/tmp/a.db"
    // gives "/tmp/a.db". Any other value passes as an ODBC name without a further check.
    if (server.startsWith(EmbeddedPrefix, Qt::CaseInsensitive)) {
        const QString file = server.mid(EmbeddedPrefix.size());
        if (file.isEmpty())
            return QStringLiteral("The server value names no database file after \"sqlite:\".");
        if (!QFileInfo::exists(file))
            return QStringLiteral("The database file %1 does not exist; create it with \"New embedded database…\".")
                .arg(file);
    }
    if (values.imisUser.trimmed().isEmpty())
        return QStringLiteral("The iMIS user is empty: the alert rules and the editor need to know who looks.");
    return {};
}

} // namespace qavhost
