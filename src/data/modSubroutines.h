#pragma once

#include "data/Connection.h"
#include "data/RecordSet.h"
#include "generated/qavcore_export.h"
#include "platform/Platform.h"
#include "platform/Procedure.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace qav {

// The database module of the QAV library: the one shared connection with its
// reconnect values, the current login, the query helpers through which every
// statement runs, the store of the host's system parameters, the version and
// host-change checks and the check of the required database objects.
//
// One instance is the module state of one user-interface thread; every control
// of the library on that thread uses it. None of the procedures passes an
// error on: each shows its own report and returns its failure value.
class QAVCORE_EXPORT modSubroutines
{
public:
    explicit modSubroutines(Platform &platform);
    ~modSubroutines();
    modSubroutines(const modSubroutines &) = delete;
    modSubroutines &operator=(const modSubroutines &) = delete;

    static constexpr const char *LibraryName = "QAV";
    static constexpr const char *DefaultTitle = "Velquor for iMIS";
    static constexpr const char *ApplicationName = "QAV";

    const ErrorReporter &reporter() const { return m_reporter; }
    void setPlatform(Platform &platform) { m_reporter.setPlatform(platform); }

    // Connection management.
    bool InitializeConnection(const QString &server, const QString &database, const QString &user,
                              const QString &password, qint32 level);
    bool ReleaseConnection();
    Connection *SharedConnection(bool tryReconnect);
    void Reconnect();
    void CalculateAuthID(const QString &userId, const QString &database);
    static QString RemoveRight(const QString &text, const QString &suffix);
    const QString &currentLogin() const { return m_currentLogin; }

    // Query helpers.
    qint32 NumericQuery(const QString &statement);
    // True when the statement ran; a failure is reported here.
    bool Exec_SQL_No_Return(const QString &statement);
    QString Exec_SQL_SP_String(const QString &statement);
    QStringList FetchStrings(const QString &statement);
    RecordSet FetchRS(const QString &statement);
    // A statement whose parameter markers take `parameters` in order
    // (Connection::executeBound); the log shows `spelledOut()`, the text with
    // the values in place, as FetchRS of that text would have run it. Only
    // the rows that `demand` names need be readable (Connection::executeBound).
    RecordSet FetchRS(const QString &statement, const QStringList &parameters,
                      const std::function<QString()> &spelledOut, const RowDemand &demand = {});

    // System parameter store.
    QString SysParamsValue(const QString &name, const QString &defaultValue);
    void WriteSysParams(const QString &name, const QString &value);
    void ReloadSystemParams();
    void EraseSysParams();

    // Version and host-change checks.
    bool CheckVersions(qint16 level);
    static QString versionText(int major, int minor, int revision);
    static QString thisVersionText();

    // Required database objects.
    bool ValidateSQLPrerequisites();

    // The connection object itself (created with the module, closed).
    Connection &connection() { return m_connection; }

private:
    Procedure procedure(const char *name, Procedure::OnError onError = Procedure::OnError::Report) const;
    SqlResult firstResult(const char *helper, Connection *connection, const QString &statement);
    // Runs a statement and writes it with its outcome to the statement log.
    QList<SqlResult> run(const char *helper, Connection *connection, const QString &statement);
    QList<SqlResult> runBound(Connection *connection, const QString &statement, const QStringList &parameters,
                              const std::function<QString()> &spelledOut, const RowDemand &demand);

    ErrorReporter m_reporter;
    Connection m_connection;
    // The values of the last successful start-up, for a reconnect; the
    // target's iMIS user stays empty (the current login is kept apart).
    ConnectionTarget m_reconnect;
    QString m_currentLogin;

    QList<QPair<QString, QString>> m_params; // loaded rows plus one spare empty pair
    // The position in m_params of each name in capitals, the last of names
    // that differ only in letter case.
    QHash<QString, qsizetype> m_paramPositions;
    bool m_paramsLoaded = false;
};

} // namespace qav
