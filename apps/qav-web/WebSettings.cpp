/*
 * Reads the service's settings from one ini file, checks them, and tells which changes need a
 * restart. readWebSettings() starts from the defaults of WebSettings, lays the file's values over
 * them and copies the result out only when all checks pass, so on failure the caller's settings
 * stay as they were and *error names the problem. restartOnlyChanges() compares two sets of
 * settings field by field.
 */
#include "qav-web/WebSettings.h"

#include "connection/SessionValues.h"

#include <QSettings>

#include <algorithm>

namespace qavweb {

namespace {

// A missing key is no failure and leaves *value as it was, which is how the defaults get through.
bool readInt(const QSettings &file, const QString &key, int minimum, int maximum, int *value, QString *error)
{
    if (!file.contains(key))
        return true;
    bool ok = false;
    // toInt() clears ok for text that is no whole number or does not fit an int, so "8.5" and
    // "99999999999" fail whatever the range; " 8 " passes, as blanks are trimmed.
    const int read = file.value(key).toString().trimmed().toInt(&ok);
    if (!ok || read < minimum || read > maximum) {
        *error = QStringLiteral("%1 must be a whole number from %2 to %3").arg(key).arg(minimum).arg(maximum);
        return false;
    }
    *value = read;
    return true;
}

// A header's name as HTTP writes it: a token of letters, digits and a few
// marks, no blanks.
bool isHeaderName(const QString &name)
{
    // isLetterOrNumber() alone would also accept letters beyond ASCII, hence the limit of 0x80
    // below.
    static const QString Marks = QStringLiteral("!#$%&'*+-.^_`|~");
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || Marks.contains(c));
    });
}

// A key that is present but empty gives empty text, not the fallback, so the caller must check the
// values that may not be empty.
QString readText(const QSettings &file, const QString &key, const QString &fallback)
{
    return file.contains(key) ? file.value(key).toString().trimmed() : fallback;
}

// The connection values of the [Session] section, without the password and
// the iMIS user; on failure returns false and says why in *error. The server
// value is checked by the caller, after the service's own values.
bool readTarget(const QString &path, qav::ConnectionTarget *target, QString *error)
{
    QMap<QString, QString> session;
    if (!qavconnection::readSessionSection(path, &session, error))
        return false;
    qav::ConnectionTarget read = qavconnection::connectionTarget(session);
    // Whatever the section holds for these two is dropped, so settings read from the file carry
    // neither.
    read.password.clear();
    read.imisUser.clear();
    constexpr qint32 DefaultLevel = 1;
    if (!qavconnection::readLevel(session, DefaultLevel, &read.level, error))
        return false;
    *target = read;
    return true;
}

} // namespace

bool readWebSettings(const QString &path, WebSettings *settings, QString *error)
{
    WebSettings read;
    if (!readTarget(path, &read.target, error))
        return false;
    QSettings file(path, QSettings::IniFormat);
    read.ruleGroup = readText(file, QStringLiteral("Web/RuleGroup"), read.ruleGroup);
    read.listenAddress = readText(file, QStringLiteral("Web/Listen"), read.listenAddress);
    read.tokensFile = readText(file, QStringLiteral("Web/TokensFile"), {});
    read.metricsTokensFile = readText(file, QStringLiteral("Web/MetricsTokensFile"), {});
    read.loginHeader = readText(file, QStringLiteral("Web/LoginHeader"), read.loginHeader);
    read.frameAncestors = readText(file, QStringLiteral("Web/FrameAncestors"), read.frameAncestors);
    // QVariant takes empty text, 0 and false (in upper or lower case) as false, and other text as
    // true.
    read.fixedText = file.value(QStringLiteral("Web/FixedText"), false).toBool();
    read.logIds = file.value(QStringLiteral("Web/LogIds"), false).toBool();
    // The chain stops at the first value that fails, so *error is about that one. A TimeLimitMs of
    // 0 is allowed and means no limit.
    if (!readInt(file, QStringLiteral("Web/PoolSize"), 1, 256, &read.poolSize, error)
        || !readInt(file, QStringLiteral("Web/HttpThreads"), 1, 1024, &read.httpThreads, error)
        || !readInt(file, QStringLiteral("Web/MaxConnections"), 1, 100000, &read.maxConnections, error)
        || !readInt(file, QStringLiteral("Web/IdleTimeoutMs"), 100, 3600000, &read.idleTimeoutMs, error)
        || !readInt(file, QStringLiteral("Web/RequestTimeoutMs"), 100, 3600000, &read.requestTimeoutMs, error)
        || !readInt(file, QStringLiteral("Web/DrainMs"), 0, 3600000, &read.drainMs, error)
        || !readInt(file, QStringLiteral("Web/TimeLimitMs"), 0, 3600000, &read.timeLimitMs, error)
        || !readInt(file, QStringLiteral("Web/Port"), 0, 65535, &read.port, error))
        return false;
    *error = qavconnection::serverValueProblem(read.target.server, QStringLiteral("[Session] SQLHostName"));
    if (!error->isEmpty())
        return false;
    if (read.tokensFile.isEmpty()) {
        *error = QStringLiteral("[Web] TokensFile is empty: the service answers no request without a token");
        return false;
    }
    // The login cannot share the header that carries the bearer token; the comparison ignores case
    // because HTTP header names do.
    if (!isHeaderName(read.loginHeader) || read.loginHeader.compare(u"Authorization", Qt::CaseInsensitive) == 0) {
        *error = QStringLiteral("[Web] LoginHeader must be the name of a header of its own (letters, digits, '-')");
        return false;
    }
    if (read.ruleGroup.isEmpty()) {
        *error = QStringLiteral("[Web] RuleGroup is empty: the empty group holds the desktop's rules");
        return false;
    }
    *settings = read;
    return true;
}

// Returns the keys in the table's order, or an empty list when none differs. A setting that is
// taken only at the start needs a row here, or a reload would not report that it waits. Settings
// without a row, such as TimeLimitMs, LogIds or RuleGroup, apply to requests that begin after the
// reload.
QStringList restartOnlyChanges(const WebSettings &running, const WebSettings &read)
{
    const qav::ConnectionTarget &a = running.target, &b = read.target;
    const std::pair<bool, const char *> values[] = {
        {a.server != b.server, "[Session] SQLHostName"},
        {a.database != b.database, "[Session] SQLDatabase"},
        {a.sqlUser != b.sqlUser, "[Session] SQLUserId"},
        {a.level != b.level, "[Session] LevelSystem"},
        {running.poolSize != read.poolSize, "PoolSize"},
        {running.httpThreads != read.httpThreads, "HttpThreads"},
        {running.maxConnections != read.maxConnections, "MaxConnections"},
        {running.idleTimeoutMs != read.idleTimeoutMs, "IdleTimeoutMs"},
        {running.requestTimeoutMs != read.requestTimeoutMs, "RequestTimeoutMs"},
        {running.drainMs != read.drainMs, "DrainMs"},
        {running.listenAddress != read.listenAddress, "Listen"},
        {running.port != read.port, "Port"},
        {running.loginHeader != read.loginHeader, "LoginHeader"},
    };
    QStringList changed;
    for (const auto &[differs, key] : values) {
        if (differs)
            changed.append(QString::fromLatin1(key));
    }
    return changed;
}

} // namespace qavweb
