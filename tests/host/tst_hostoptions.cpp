// Where the stand-in host takes session values from: a settings file, the
// command line, and the password from the environment or the settings file,
// never from a command-line argument, and never printed.

#include "qav-host/HostOptions.h"

#include <QProcess>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one finished child process left behind. The two streams stay apart, so a test can ask for a
// text on stderr and at the same time for its absence on stdout.
struct Result
{
    int exitCode;
    QString out;
    QString err;
};

// Runs qav-host with the script fed through its standard input: "--script -" is added after args,
// so a caller passes just the options under test. Blocks until the program ends or 60 seconds have
// passed. An empty password leaves QAV_SQL_PASSWORD unset in the child instead of setting it to
// nothing.
Result host(const QStringList &args, const QByteArray &script, const QString &password = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform draws into memory, so scripts that create controls also run on a
    // build machine without a screen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A password exported in the shell that starts the tests would otherwise reach the child and
    // change the cases that expect none.
    environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));
    if (!password.isEmpty())
        environment.insert(QStringLiteral("QAV_SQL_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QAV_HOST_PATH), args + QStringList{QStringLiteral("--script"), QStringLiteral("-")});
    process.write(script);
    // Ends the script: a reader of standard input sees the end of its input only once this side is
    // closed.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Creates and initialises one control, upon which the host prints the session values as the
// field/value pairs that the last test looks for. The closing newline matters, because that test
// appends a further command line.
const QByteArray AskForValues = "create p QAV.ctlQAV\ninit p\n";

// qav-host with its arguments as they stand, on a machine without a display.
Result hostWithoutDisplay(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removes both ways to find a display, X11 and Wayland, and also the platform choice that
    // could replace them. The password goes for the same reason as in host().
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QAV_SQL_PASSWORD"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QAV_HOST_PATH), args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // An exit code means nothing after a crash, so a crash is reported as -1, which no caller
    // expects; an abort cannot pass for an ordinary exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The tests start qav-host as a child process, except passwordLeavesTheEnvironment(),
// which calls the option code directly.
class tst_HostOptions : public QObject
{
    Q_OBJECT

private slots:
    // With the prefix, without it, and in mixed letter case: the refusal has to recognise the key
    // however it is spelt.
    void passwordNeverFromTheCommandLine_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("as written") << "lvSession.SQLUserPassword=Secret-1";
        QTest::newRow("short name") << "SQLUserPassword=Secret-1";
        QTest::newRow("other letter case") << "LVSESSION.sqluserpassword=Secret-1";
    }
    void passwordNeverFromTheCommandLine()
    {
        QFETCH(QString, value);
        const Result r = host({"--value", value}, AskForValues);
        QCOMPARE(r.exitCode, 2);
        // The refusal must name the variable to use instead, yet not repeat the value it refuses,
        // since stderr often ends up in a log.
        QVERIFY(r.err.contains("QAV_SQL_PASSWORD"));
        QVERIFY(!r.err.contains("Secret-1"));
        QVERIFY(r.out.isEmpty());
    }

    // Whatever the command line asks, the host answers without a display
    // and never aborts.
    void commandLineWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        // The two texts are looked for as substrings, so a row needs just the telling part:
        // "qav-host 2." fits 2.1.20 and a later 2.x alike.
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: qav-host" << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "qav-host 2." << "";
        QTest::newRow("wrong option") << QStringList{"--colour"} << 2 << "" << "Unknown option 'colour'";
        QTest::newRow("stray argument") << QStringList{"db.sqlite"} << 2 << "" << "unexpected argument";
        QTest::newRow("demo data alone") << QStringList{"--demo-data"} << 2 << "" << "--demo-data only goes with --init-db";
        // The value is a single blank, which has to count as empty too.
        QTest::newRow("desktop with an empty server")
            << QStringList{"--value", "SQLHostName= "} << 2 << "" << "SQLHostName is empty";
        QTest::newRow("desktop with no file after the prefix")
            << QStringList{"--value", "SQLHostName=sqlite:"} << 2 << "" << "names no database file";
        // This value gets past the two complaints above, for it has a database file after the
        // prefix; what stops the run is the missing display.
        QTest::newRow("desktop without a display")
            << QStringList{"--value", "SQLHostName=sqlite:/tmp/x.db"} << 2 << "" << "no display";
        // The one row that has the host read the script below. Its second line holds the wrong
        // key, hence "<stdin>:2" in the message.
        QTest::newRow("unknown key in a script")
            << QStringList{"--script", "-"} << 2 << "" << "<stdin>:2: 'Tabb' is not a key";
    }
    void commandLineWithoutADisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Result r = hostWithoutDisplay(args, "create p QAV.ctlQAV\nkey p Tabb\n");
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    void initDatabaseWithoutADisplay()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("new.db");
        // Here --demo-data is accepted because it accompanies --init-db; on its own it is refused
        // in the rows above.
        const Result r = hostWithoutDisplay({"--init-db", path, "--demo-data"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFile::exists(path));
    }

    // A folder given with --workdir belongs to the user, so what lies in it must outlast the run,
    // even one that ends in an error.
    void namedWorkFolderSurvivesAFailingScript()
    {
        QTemporaryDir dir;
        const QString work = dir.filePath("mine");
        QVERIFY(QDir().mkpath(work));
        QFile own(work + "/notes.txt");
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("kept");
        own.close();
        // The first command works and puts db.db into the folder, the second is unknown and ends
        // the run with 2. Finding db.db afterwards shows that the folder was really in use when
        // the script failed.
        const Result r = host({"--workdir", work}, "database db\nno-such-command\n");
        QCOMPARE(r.exitCode, 2);
        QVERIFY(QFile::exists(work + "/notes.txt"));
        QVERIFY(QFile::exists(work + "/db.db"));
    }

    void passwordLeavesTheEnvironment()
    {
        // Set in the test program's own environment, because the effect to be seen is on the
        // process that reads the values. The helpers above drop the variable for their children,
        // so it cannot leak into other tests.
        qputenv("QAV_SQL_PASSWORD", "Env-Secret-3");
        QMap<QString, QString> session;
        QString error;
        QVERIFY(qavhost::readSessionValues(qavhost::HostOptions{}, &session, &error));
        QCOMPARE(session.value("lvSession.SQLUserPassword"), QStringLiteral("Env-Secret-3"));
        // Nothing that the host starts afterwards inherits it.
        QVERIFY(!qEnvironmentVariableIsSet("QAV_SQL_PASSWORD"));
    }

    void valuesFromSettingsCommandLineAndEnvironment()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("host.ini");
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A key of the [Session] group comes out under the lvSession prefix: SQLDatabase is
        // reported as lvSession.SQLDatabase.
        file.write("[Session]\nSQLDatabase=FROMFILE\nSQLUserId=fileuser\nSQLUserPassword=File-Secret\n");
        file.close();

        // The command line wins over the file, the environment's password over the file's.
        Result r = host({"--settings", ini, "--value", "SQLUserId=lineuser"}, AskForValues, "Env-Secret-9");
        // Only the file gives a database, so its value stands; the user is given twice and the
        // command line's "lineuser" replaces "fileuser".
        QVERIFY(r.out.contains(R"("field":"lvSession.SQLDatabase","value":"FROMFILE")"));
        QVERIFY(r.out.contains(R"("field":"lvSession.SQLUserId","value":"lineuser")"));
        // The mask has eight asterisks whatever the length: Env-Secret-9 has twelve characters and
        // File-Secret eleven.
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

// The test program itself runs without a GUI application and needs no display. The moc file is
// included because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_HostOptions)
#include "tst_hostoptions.moc"
