// The command-line contract that the programs share: --help and --version
// answer on stdout and exit 0, under the program's name; a usage error exits
// 2 with its message on stderr (1 stays for "could not do the job").

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// Both table-driven tests start the real programs, whose paths the build passes in as macros. The
// qav-web rows and the test of its guide exist only where QAV_WEB_PATH is defined.
class tst_Programs : public QObject
{
    Q_OBJECT

private slots:
    // One row for each command line: the program, its arguments, the exit code and a part of what
    // each stream must contain. A new option check normally needs just a new row here, since
    // commandLine() handles them all alike.
    void commandLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");

        const QString host = QStringLiteral(QAV_HOST_PATH);
        const QString sheet = QStringLiteral(QAV_ICONSHEET_PATH);
        const QString rules = QStringLiteral(QAV_RULES_PATH);
        QTest::newRow("host help") << host << QStringList{"--help"} << 0 << "--script" << "";
        QTest::newRow("host version") << host << QStringList{"--version"} << 0 << "qav-host 2." << "";
        QTest::newRow("host unknown option") << host << QStringList{"--bogus"} << 2 << "" << "bogus";
        QTest::newRow("sheet help") << sheet << QStringList{"--help"} << 0 << "FILE" << "";
        QTest::newRow("sheet version") << sheet << QStringList{"--version"} << 0 << "qav-iconsheet 2." << "";
        QTest::newRow("sheet unknown option") << sheet << QStringList{"--bogus"} << 2 << "" << "bogus";
        QTest::newRow("sheet without a file") << sheet << QStringList{} << 2 << "" << "FILE";
        // The command line is in order here and the job itself fails, so the exit code is 1 and
        // not 2.
        QTest::newRow("sheet into a missing folder") << sheet << QStringList{"/nonexistent/sheet.png"} << 1 << ""
                                                     << "cannot write /nonexistent/sheet.png";
        QTest::newRow("rules help") << rules << QStringList{"--help"} << 0 << "--imis-user" << "";
        for (const char *command : {"", "run", "check", "survey", "export", "import"}) {
            // A command with at least one character goes before --version, otherwise --version
            // stands alone. For "check" the arguments become "check --version", and the answer
            // must be the same as without a command.
            const QStringList arguments = *command ? QStringList{command, "--version"} : QStringList{"--version"};
            // The newline belongs to the expected text: it closes the number, so that 2.1.201
            // would not pass for 2.1.20. The full version also stands in
            // helpNamesTheProgram_data(); a new release has to change both.
            QTest::addRow("rules %s version", command) << rules << arguments << 0 << "qav-rules 2.1.20\n" << "";
        }
        QTest::newRow("rules unknown option") << rules << QStringList{"--bogus"} << 2 << "" << "bogus";
        QTest::newRow("survey unknown option") << rules << QStringList{"survey", "--bogus"} << 2 << "" << "bogus";
        // --server comes last with nothing after it, and the message has to name the option that
        // lacks its value. The import row below asks the same of a command's own parser.
        QTest::newRow("rules missing value") << rules << QStringList{"--id", "1001", "--server"} << 2 << "" << "--server";
        QTest::newRow("import missing value") << rules << QStringList{"import", "--server"} << 2 << "" << "--server";
        QTest::newRow("import help") << rules << QStringList{"import", "--help"} << 0 << "--allow-deleting-all" << "";
        // Server and file are both given, so the combination of options is all there is to refuse:
        // permission to delete everything makes sense only together with --delete-missing.
        QTest::newRow("import allowing to delete all without deleting")
            << rules << QStringList{"import", "--server", "sqlite:x.db", "x.json", "--allow-deleting-all"} << 2 << ""
            << "--allow-deleting-all goes with --delete-missing";
        // One letter more than the real command "survey". A near miss must be refused by name, not
        // taken for a plain run, for which the other arguments would be sufficient.
        QTest::newRow("rules unknown command") << rules << QStringList{"surveys", "--server", "sqlite:x.db", "--id", "1"}
                                               << 2 << "" << "unknown command \"surveys\"";
#ifdef QAV_WEB_PATH
        // Same contract for the web program, in builds that have it.
        const QString web = QStringLiteral(QAV_WEB_PATH);
        QTest::newRow("web help") << web << QStringList{"--help"} << 0 << "--settings" << "";
        QTest::newRow("web version") << web << QStringList{"--version"} << 0 << "qav-web 2." << "";
        QTest::newRow("web unknown option") << web << QStringList{"--bogus"} << 2 << "" << "bogus";
        QTest::newRow("web without settings") << web << QStringList{} << 2 << "" << "--settings FILE is required";
#endif
        QTest::newRow("rules without an ID") << rules << QStringList{"--server", "sqlite:x.db"} << 2 << "" << "--id";
        // Server and ID are complete, so the level "x" is what the program must complain about.
        QTest::newRow("rules level not a number") << rules << QStringList{"--server", "sqlite:x.db", "--id", "1", "--level", "x"}
                                                  << 2 << "" << "--level";
    }

    // Starts the row's program and checks in the order that explains a failure best: first that it
    // ended, then that it did not crash, then its exit code, and its texts last.
    void commandLine()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);

        QProcess process;
        process.start(program, arguments);
        // Also false when the program could not be started, so a wrong path fails here and not
        // later with a puzzling exit code.
        QVERIFY(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Comes before the exit code, which has no meaning after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Not a plain QCOMPARE, so that a wrong code is shown together with everything the program
        // said. Both texts go into one arg() call, which fills %2 and %3 in a single pass; with
        // two calls, a "%3" inside the program's output would be replaced as well.
        QVERIFY2(process.exitCode() == exitCode, qPrintable(QStringLiteral("exit %1\n%2%3").arg(process.exitCode()).arg(out, err)));
        QVERIFY2(out.contains(stdoutHas), qPrintable(out));
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
    }

    // --help and --version as a user meets them, the program started by the
    // path of its build: the usage line names the program (and the command),
    // never that path, and nothing comes on stderr, also where
    // XDG_RUNTIME_DIR is not set (the window system's complaint about it has
    // nothing to do with a help text).
    void helpNamesTheProgram_data()
    {
        // Unlike the substrings of commandLine_data(), the first line is compared whole, so the
        // usage line must match to its last character and the version rows carry the full number.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstLine"); // of stdout

        const QString host = QStringLiteral(QAV_HOST_PATH);
        const QString sheet = QStringLiteral(QAV_ICONSHEET_PATH);
        const QString rules = QStringLiteral(QAV_RULES_PATH);
        QTest::newRow("host help") << host << QStringList{"--help"} << "Usage: qav-host [options]";
        QTest::newRow("host version") << host << QStringList{"--version"} << "qav-host 2.1.20";
        QTest::newRow("sheet help") << sheet << QStringList{"--help"} << "Usage: qav-iconsheet [options] FILE";
        QTest::newRow("sheet version") << sheet << QStringList{"--version"} << "qav-iconsheet 2.1.20";
        QTest::newRow("rules help") << rules << QStringList{"--help"} << "Usage: qav-rules [options]";
        // The short forms -v and -h have a row each, here and below, so they are held to the same
        // first line as the long ones.
        QTest::newRow("rules version") << rules << QStringList{"-v"} << "qav-rules 2.1.20";
        QTest::newRow("check help") << rules << QStringList{"check", "-h"} << "Usage: qav-rules check [options]";
        QTest::newRow("survey help") << rules << QStringList{"survey", "--help"} << "Usage: qav-rules survey [options]";
        // Square brackets mark what may be left out: export can do without a file name, import
        // cannot.
        QTest::newRow("export help") << rules << QStringList{"export", "--help"} << "Usage: qav-rules export [options] [FILE]";
        QTest::newRow("import help") << rules << QStringList{"import", "--help"} << "Usage: qav-rules import [options] FILE";
#ifdef QAV_WEB_PATH
        QTest::newRow("web help") << QStringLiteral(QAV_WEB_PATH) << QStringList{"--help"} << "Usage: qav-web [options]";
#endif
    }
    void helpNamesTheProgram()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // A platform preset for the test run would hide how the programs behave for a user who has
        // not chosen one.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(process.exitCode(), 0);
        // The part before the first newline, for instance "Usage: qav-host [options]" out of the
        // whole help text.
        QCOMPARE(out.section(u'\n', 0, 0), firstLine);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
        // Qt's --help-all is only answered by a parser that processes Qt's
        // own options; these programs do not offer it.
        QVERIFY2(!out.contains(QStringLiteral("--help-all")), qPrintable(out));
    }

#ifdef QAV_WEB_PATH
    // qav-web's help names its guide where the install layout puts it beside
    // the program; the build has it at the same place.
    void webHelpNamesItsGuide()
    {
        QProcess process;
        process.start(QStringLiteral(QAV_WEB_PATH), {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(60000));
        // Turns line breaks and runs of blanks into single blanks, so the sentence is found even
        // where the help text wraps in the middle of it.
        const QString out = QString::fromUtf8(process.readAllStandardOutput()).simplified();
        // Captures an absolute path and leaves out the full stop that ends the sentence: "See
        // /opt/x/web.md." gives "/opt/x/web.md".
        static const QRegularExpression guide(QStringLiteral("See (/\\S+/web\\.md)\\."));
        const QRegularExpressionMatch match = guide.match(out);
        QVERIFY2(match.hasMatch(), qPrintable(out));
        QVERIFY2(QFile::exists(match.captured(1)), qPrintable(match.captured(1)));
        const QDir programs = QFileInfo(QStringLiteral(QAV_WEB_PATH)).dir();
        // The macro's path is joined to the program's folder and then cleaned, because the
        // comparison is one of text: "/b/bin/../doc/web.md" has to become "/b/doc/web.md" before
        // it can equal what the help prints.
        QCOMPARE(match.captured(1), QDir::cleanPath(programs.absoluteFilePath(QStringLiteral(QAV_INSTALLED_GUIDE))));
    }
#endif

    // qav-rules asks on a terminal for the password of a server that checks
    // one: an ODBC data source without QAV_SQL_PASSWORD. The embedded database
    // checks none, so it is asked for none. script(1) gives the program a
    // terminal; the answer is the end of input.
    void rulesAsksForAPasswordOnlyWhereOneIsChecked_data()
    {
        // Each row names a server, says whether the password is in the environment and whether the
        // prompt must appear. None of the servers can be opened, so all rows end the same way and
        // differ in the prompt alone.
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("passwordInEnvironment");
        QTest::addColumn<bool>("asked");

        // The folder does not exist, so the embedded database fails to open without creating a
        // file anywhere.
        QTest::newRow("embedded") << "sqlite:/nonexistent/qav.db" << false << false;
        QTest::newRow("data source") << "QAV_NO_SUCH_DSN" << false << true;
        QTest::newRow("data source, password given") << "QAV_NO_SUCH_DSN" << true << false;
    }

    void rulesAsksForAPasswordOnlyWhereOneIsChecked()
    {
        QFETCH(QString, server);
        QFETCH(bool, passwordInEnvironment);
        QFETCH(bool, asked);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed first and then set only on demand, so the row decides and not the shell that
        // runs the tests.
        environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));
        if (passwordInEnvironment)
            environment.insert(QStringLiteral("QAV_SQL_PASSWORD"), QStringLiteral("secret"));
        process.setProcessEnvironment(environment);
        // script(1) takes the command as one string and hands it to a shell, so the program's path
        // is quoted in case the build folder has a blank in it. The server goes in unquoted; a new
        // row must therefore do without blanks and shell characters.
        const QString command = QStringLiteral("'%1' --server %2 --id 1001").arg(QStringLiteral(QAV_RULES_PATH), server);
        // -q leaves out script's own start and end messages, -e passes on the exit code of the
        // command, without which the check for 1 below would see script's own, and -c gives the
        // command. The recording goes to /dev/null.
        process.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
        // Nobody types an answer: a prompt has to meet the end of input here, or it would wait
        // until the time limit.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        // On a terminal both streams of the program arrive through the same channel, so this text
        // holds the prompt and the errors together.
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(process.exitCode(), 1); // the database could not be opened
        // Compared with the expectation, so the test fails for a prompt too many as well as for a
        // missing one.
        QVERIFY2(out.contains(QStringLiteral("SQL password:")) == asked, qPrintable(out));
        // Matters for the row that supplies the password: it must not turn up in the error about
        // the failed connection.
        QVERIFY2(!out.contains(QStringLiteral("secret")), qPrintable(out));
    }
};

// No GUI application here; the programs under test are separate processes and look after their own
// platform.
QTEST_GUILESS_MAIN(tst_Programs)
#include "tst_programs.moc"
