// The command-line contract that the programs share: --help and --version
// answer on stdout and exit 0; a usage error exits 2 with its message on
// stderr (1 stays for "could not do the job").

#include <QProcess>
#include <QTest>

class tst_Programs : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");

        const QString host = QStringLiteral(QAV_HOST_PATH);
        const QString sheet = QStringLiteral(QAV_ICONSHEET_PATH);
        QTest::newRow("host help") << host << QStringList{"--help"} << 0 << "--script" << "";
        QTest::newRow("host version") << host << QStringList{"--version"} << 0 << "qav-host 2." << "";
        QTest::newRow("host unknown option") << host << QStringList{"--bogus"} << 2 << "" << "bogus";
        QTest::newRow("sheet help") << sheet << QStringList{"--help"} << 0 << "FILE" << "";
        QTest::newRow("sheet version") << sheet << QStringList{"--version"} << 0 << "qav-iconsheet 2." << "";
        QTest::newRow("sheet unknown option") << sheet << QStringList{"--bogus"} << 2 << "" << "bogus";
        QTest::newRow("sheet without a file") << sheet << QStringList{} << 2 << "" << "FILE";
        QTest::newRow("sheet into a missing folder") << sheet << QStringList{"/nonexistent/sheet.png"} << 1 << ""
                                                     << "cannot write /nonexistent/sheet.png";
    }

    void commandLine()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);

        QProcess process;
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == exitCode, qPrintable(QStringLiteral("exit %1\n%2%3").arg(process.exitCode()).arg(out, err)));
        QVERIFY2(out.contains(stdoutHas), qPrintable(out));
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(tst_Programs)
#include "tst_programs.moc"
