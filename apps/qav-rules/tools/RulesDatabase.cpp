/*
 * Opens the rules' database in three ways and reads the rules' names. openAsPanel leaves all steps
 * to modSubroutines; openQuietly opens the connection itself and checks the login messages and
 * required objects; openForSurvey builds on openQuietly and adds a temporary output table on the
 * embedded database. The last two put their reasons in platform.pending and close an opened
 * connection before they return false.
 */
#include "qav-rules/tools/RulesDatabase.h"

namespace qavrules {

bool openAsPanel(qav::modSubroutines &db, const qav::ConnectionTarget &target)
{
    db.EraseSysParams();
    db.CalculateAuthID(target.imisUser, target.database);
    return db.InitializeConnection(target.server, target.database, target.sqlUser, target.password, target.level);
}

bool openQuietly(qav::modSubroutines &db, CollectingPlatform &platform, const qav::ConnectionTarget &target)
{
    // The same two steps as in openAsPanel, and likewise ahead of the connection.
    db.EraseSysParams();
    db.CalculateAuthID(target.imisUser, target.database);
    qav::ConnectionSettings settings;
    settings.target = target;
    settings.applicationName = QString::fromLatin1(qav::modSubroutines::ApplicationName);
    try {
        db.connection().open(settings);
    } catch (const qav::Error &error) {
        platform.pending.append(error.description());
        return false;
    }
    // A driver message with a number is a failed login, as the panel takes it.
    for (const qav::ProviderMessage &message : db.connection().openMessages()) {
        // open can return without throwing and still leave such a message, so its success alone
        // does not prove the login.
        if (message.number > 0) {
            platform.pending.append(message.description);
            db.connection().close();
            return false;
        }
    }
    // The messages have been judged by now; clearing them keeps them from being read again later.
    db.connection().clearOpenMessages();
    if (!db.ValidateSQLPrerequisites()) {
        platform.pending.append(QStringLiteral("the QAV tables and procedures are missing (run QAV_install.sql)"));
        db.connection().close();
        return false;
    }
    return true;
}

namespace {

// The embedded database finds an unqualified name among the connection's
// temporary tables first.
void keepOutputRowsApart(qav::Connection &connection)
{
    const QList<qav::SqlResult> results = connection.execute(
        QStringLiteral("select sql from sqlite_master where type = 'table' and name = 'tqav_AlertOutput'"));
    // sqlite_master holds the table's create statement as text. Everything from the first
    // parenthesis on is reused, so the copy gets the same columns and constraints.
    const QString definition = results.value(0).rows.value(0).value(0).toDisplayText();
    const qsizetype columns = definition.indexOf(u'(');
    if (columns < 0)
        throw qav::Error(0, QStringLiteral("the output table tqav_AlertOutput has no definition to copy"),
                         QStringLiteral("qav-rules"));
    connection.execute(QStringLiteral("create temp table tqav_AlertOutput ") + definition.mid(columns));
    // Indexes are not part of the table's definition, so this one is created separately, in the
    // temp schema where its table is.
    connection.execute(QStringLiteral("create index temp.ix_tqav_AlertOutput_own on tqav_AlertOutput (OWNER_SPID)"));
}

} // namespace

bool openForSurvey(qav::modSubroutines &db, CollectingPlatform &platform, const qav::ConnectionTarget &target)
{
    if (!openQuietly(db, platform, target))
        return false;
    // Only the embedded database needs the temporary table.
    if (!target.server.startsWith(qav::Connection::EmbeddedPrefix, Qt::CaseInsensitive))
        return true;
    try {
        keepOutputRowsApart(db.connection());
    } catch (const qav::Error &error) {
        platform.pending.append(error.description());
        // Without its own output table the survey must not run here, so the open connection is
        // given up.
        db.connection().close();
        return false;
    }
    return true;
}

QHash<qint32, QString> ruleNames(qav::Connection &connection)
{
    QHash<qint32, QString> names;
    try {
        const QList<qav::SqlResult> results
            = connection.execute(QStringLiteral("select SEQN, ALERT_ID from tqav_AlertDefinitions"));
        for (const QList<qav::SqlValue> &row : results.value(0).rows) {
            // Rows without a number or a name are left out.
            if (!row.value(0).isNull() && !row.value(1).isNull())
                names.insert(qint32(row.value(0).integerValue()), row.value(1).toDisplayText());
        }
    } catch (const qav::Error &) {
        // Without names the reports show the numbers only.
    }
    return names;
}

} // namespace qavrules
