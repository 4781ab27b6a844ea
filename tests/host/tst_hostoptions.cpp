// Where the stand-in host takes session values from: a settings file, the
// command line, and the password from the environment or the settings file,
// never from a command-line argument, and never printed.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Result
{
    int exitCode;
    QString out;
    QString err;
};

Result host(const QStringList &args, const QByteArray &script, const QString &password = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));
    if (!password.isEmpty())
        environment.insert(QStringLiteral("QAV_SQL_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QAV_HOST_PATH), args + QStringList{QStringLiteral("--script"), QStringLiteral("-")});
    process.write(script);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

const QByteArray AskForValues = "create p QAV.ctlQAV\ninit p\n";

} // namespace

class tst_HostOptions : public QObject
{
    Q_OBJECT

private slots:
    void passwordNeverFromTheCommandLine()
    {
        const Result r = host({"--value", "lvSession.SQLUserPassword=Secret-1"}, AskForValues);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains("QAV_SQL_PASSWORD"));
        QVERIFY(!r.err.contains("Secret-1"));
        QVERIFY(r.out.isEmpty());
    }

    void valuesFromSettingsCommandLineAndEnvironment()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("host.ini");
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Session]\nSQLDatabase=FROMFILE\nSQLUserId=fileuser\nSQLUserPassword=File-Secret\n");
        file.close();

        // The command line wins over the file, the environment's password over the file's.
        Result r = host({"--settings", ini, "--value", "SQLUserId=lineuser"}, AskForValues, "Env-Secret-9");
        QVERIFY(r.out.contains(R"("field":"lvSession.SQLDatabase","value":"FROMFILE")"));
        QVERIFY(r.out.contains(R"("field":"lvSession.SQLUserId","value":"lineuser")"));
        QVERIFY(r.out.contains(R"("field":"lvSession.SQLUserPassword","value":"********")"));
        QVERIFY(!r.out.contains("Env-Secret-9") && !r.err.contains("Env-Secret-9"));

        // Without the environment the file's password is used, and masked too,
        // also where a message would carry it.
        r = host({"--settings", ini}, AskForValues + "echo the password is File-Secret\n");
        QVERIFY(r.out.contains(R"("field":"lvSession.SQLUserPassword","value":"********")"));
        QVERIFY(r.out.contains(R"("text":"the password is ********")"));
        QVERIFY(!r.out.contains("File-Secret"));
    }
};

QTEST_GUILESS_MAIN(tst_HostOptions)
#include "tst_hostoptions.moc"
