#pragma once

#include "data/Connection.h"
#include "data/SqlValue.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// QTest aborts the whole run on an exception that leaves a test function, so
// an unexpected error fails just the test, with its description.
#define QAV_NO_ERROR(expression)                                                                      \
    do {                                                                                              \
        try {                                                                                         \
            expression;                                                                               \
        } catch (const qav::Error &error_) {                                                          \
            QFAIL(qPrintable(QLatin1String(#expression) + QLatin1String(" threw ")                    \
                             + QString::number(error_.number()) + QLatin1String(": ") + error_.description())); \
        }                                                                                             \
    } while (false)

namespace qav::test {

// An ODBC data source of the tests' own: odbcinst.ini naming the SQLite ODBC
// driver and odbc.ini with one data source, written into a temporary
// directory that the driver manager is pointed at. The driver manager reads
// these variables once, so install() must run before the first ODBC call of
// the process. With this driver the "database" value is the file's path; a
// missing file is created on connect.
class OdbcTestSource
{
public:
    static constexpr QLatin1StringView DataSource{"QavOdbcTest"};

    bool install()
    {
        if (!m_dir.isValid())
            return false;
        const QByteArray driver = QByteArrayLiteral(QAV_SQLITE_ODBC_DRIVER);
        if (!QFile::exists(QString::fromLocal8Bit(driver))) {
            qWarning("SQLite ODBC driver not found at %s", driver.constData());
            return false;
        }
        if (!write(QStringLiteral("odbcinst.ini"),
                   "[QavSQLite3]\nDescription=SQLite3 ODBC driver for the tests\nDriver=" + driver + "\n"))
            return false;
        if (!write(QStringLiteral("odbc.ini"),
                   "[" + QByteArray(DataSource.data(), DataSource.size()) + "]\nDriver=QavSQLite3\n"))
            return false;
        // ODBCINSTINI is a file name inside ODBCSYSINI; setting it overrides
        // whatever the caller's environment says.
        const QByteArray dir = QFile::encodeName(m_dir.path());
        return qputenv("ODBCSYSINI", dir) && qputenv("ODBCINSTINI", "odbcinst.ini")
               && qputenv("ODBCINI", dir + "/odbc.ini");
    }

    QString databasePath(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".db")); }

    // Settings of a database that no one has used yet: the driver creates an
    // empty file on connect.
    ConnectionSettings freshSettings() { return settings(QStringLiteral("fresh%1").arg(++m_fresh)); }

    ConnectionSettings settings(const QString &databaseName) const
    {
        ConnectionSettings s;
        s.target.server = DataSource;
        s.target.database = databasePath(databaseName);
        s.target.sqlUser = QStringLiteral("clerk");
        s.target.password = QStringLiteral("Sesame-7781");
        s.applicationName = QStringLiteral("QAV");
        return s;
    }

private:
    bool write(const QString &name, const QByteArray &content)
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QTemporaryDir m_dir;
    int m_fresh = 0;
};

} // namespace qav::test

namespace qav {

// Readable values in QCOMPARE failures.
inline char *toString(const SqlValue &value)
{
    static const char *const names[] = {"Null", "Integer", "Decimal", "Boolean", "Text"};
    const QString text = QStringLiteral("%1(%2)").arg(QLatin1String(names[int(value.type())]),
                                                      value.type() == SqlValue::Type::Decimal
                                                          ? QString::number(value.decimalValue(), 'g', 17)
                                                          : value.toDisplayText().left(80));
    return qstrdup(text.toUtf8().constData());
}

} // namespace qav

Q_DECLARE_METATYPE(qav::SqlValue)
