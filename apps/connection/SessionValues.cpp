/*
 * Turns the session values that a settings file or a caller supplies into a connection target and
 * back. Names pass through sessionKey first, so the map holds the prefixed spelling that
 * connectionTarget and readLevel look up; those lookups are case-sensitive. Nothing is kept
 * between calls: the map carries the state, and functions that can fail report through a return
 * value and a message.
 */
#include "connection/SessionValues.h"

#include "connection/SettingsFile.h"

#include <QSettings>

namespace qavconnection {

namespace {

const QString SessionPrefix = QStringLiteral("lvSession.");

constexpr qint32 LowestLevel = 0;
constexpr qint32 HighestLevel = 99;

} // namespace

QString sessionKey(const QString &name)
{
    // A prefix in another letter case is cut off and written anew: "LVSESSION.UserId" and "UserId"
    // both become "lvSession.UserId". The rest of the name keeps its letter case.
    const QString key = name.startsWith(SessionPrefix, Qt::CaseInsensitive)
                            ? SessionPrefix + name.mid(SessionPrefix.size())
                            : SessionPrefix + name;
    // The comparison runs on the prefixed key, so "sqluserpassword" and
    // "LVSESSION.SQLUSERPASSWORD" both end as PasswordKey.
    if (key.compare(QLatin1String(PasswordKey), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(PasswordKey);
    return key;
}

bool readSessionSection(const QString &path, QMap<QString, QString> *session, QString *error)
{
    // The check comes before the first insert, so a file that is refused leaves the caller's map
    // as it was. The error pointer must not be null.
    if (const QString problem = settingsFileProblem(path); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Session"));
    // A value from the file replaces one already in the map under the same key; entries the file
    // does not name stay.
    for (const QString &name : settings.childKeys())
        session->insert(sessionKey(name), settings.value(name).toString());
    return true;
}

qav::ConnectionTarget connectionTarget(const QMap<QString, QString> &session)
{
    qav::ConnectionTarget target;
    target.server = session.value(QLatin1String(ServerKey)).trimmed();
    target.database = session.value(QLatin1String(DatabaseKey)).trimmed();
    target.sqlUser = session.value(QLatin1String(SqlUserKey)).trimmed();
    // Blanks at either end may belong to the password, so it is the one value not trimmed.
    target.password = session.value(QLatin1String(PasswordKey));
    target.imisUser = session.value(QLatin1String(ImisUserKey)).trimmed();
    return target;
}

QMap<QString, QString> sessionValues(const qav::ConnectionTarget &target)
{
    return {
        {QString::fromLatin1(ServerKey), target.server.trimmed()},
        {QString::fromLatin1(DatabaseKey), target.database.trimmed()},
        {QString::fromLatin1(SqlUserKey), target.sqlUser.trimmed()},
        {QString::fromLatin1(PasswordKey), target.password},
        {QString::fromLatin1(ImisUserKey), target.imisUser.trimmed()},
    };
}

QString serverValueProblem(const QString &server, const QString &name)
{
    const QString value = server.trimmed();
    if (value.isEmpty())
        return QStringLiteral("%1 is empty: name an embedded database file (sqlite:/path/to/file.db) or an ODBC "
                              "data source")
            .arg(name);
    // A value no longer than the prefix has no path after it. Whether a named file exists is not
    // checked here.
    if (qav::Connection::isEmbedded(value) && value.size() == qav::Connection::EmbeddedPrefix.size())
        return QStringLiteral("%1 names no database file after \"%2\"").arg(name, qav::Connection::EmbeddedPrefix);
    return {};
}

bool readLevel(const QMap<QString, QString> &session, qint32 fallback, qint32 *level, QString *error)
{
    const auto found = session.constFind(QLatin1String(LevelKey));
    // Only a missing entry gives the fallback. An entry that is present but blank fails the number
    // check below.
    if (found == session.constEnd()) {
        *level = fallback;
        return true;
    }
    bool isNumber = false;
    const int read = found->trimmed().toInt(&isNumber);
    // " 7 " gives 7, while "100", "-1" and "high" are refused and leave *level untouched.
    if (!isNumber || read < LowestLevel || read > HighestLevel) {
        *error = QStringLiteral("Session/LevelSystem must be a whole number from %1 to %2")
                     .arg(LowestLevel)
                     .arg(HighestLevel);
        return false;
    }
    *level = read;
    return true;
}

} // namespace qavconnection
