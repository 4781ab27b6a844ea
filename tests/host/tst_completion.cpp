// The bash completion of the programs (linux/qav.bash), run in bash as
// bash-completion runs it (COMP_WORDS and COMP_CWORD set, COMPREPLY read):
// it offers every option of each program's and qav-rules command's --help,
// exactly qav-rules' commands, and files, folders or a server value where
// an option takes one.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the completion offers for the words typed, the last being completed.
QStringList completions(const QStringList &words)
{
    static const QString script = QStringLiteral(
        "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qav; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"");
    QProcess bash;
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"), QStringLiteral(QAV_COMPLETION)}
                   + words);
    if (!bash.waitForFinished(60000))
        return {QStringLiteral("<no answer>")};
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

QString helpOf(const QStringList &command)
{
    QProcess program;
    program.start(command.first(), command.mid(1) + QStringList{QStringLiteral("--help")});
    program.waitForFinished(60000);
    return QString::fromUtf8(program.readAllStandardOutput());
}

// The long options of a help text, read here on their own.
QStringList optionsOf(const QString &help)
{
    static const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?(--[\\w-]+)"),
                                           QRegularExpression::MultilineOption);
    QStringList options;
    for (auto it = option.globalMatch(help); it.hasNext();)
        options.append(it.next().captured(1));
    options.sort();
    return options;
}

} // namespace

class tst_Completion : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        for (const char *name : {"demo.ini", "demo.script", "sheet.png"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("databases")));
    }

    // Whatever the help gains, the completion offers, in its own words.
    void everyOptionOfTheHelp_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("qav-host") << QStringList{QAV_HOST_PATH};
        QTest::newRow("qav-iconsheet") << QStringList{QAV_ICONSHEET_PATH};
        QTest::newRow("qav-web") << QStringList{QAV_WEB_PATH};
        QTest::newRow("qav-rules") << QStringList{QAV_RULES_PATH};
        for (const char *command : {"run", "check", "survey", "export", "import"})
            QTest::addRow("qav-rules %s", command) << QStringList{QAV_RULES_PATH, command};
    }
    void everyOptionOfTheHelp()
    {
        QFETCH(QStringList, command);
        const QStringList options = optionsOf(helpOf(command));
        QVERIFY(options.contains(QStringLiteral("--help")));
        QCOMPARE(completions(command + QStringList{QStringLiteral("--")}), options);
    }

    // The first word of qav-rules: the commands that its help names, each
    // of which is one (its help's usage line names it).
    void theCommandsOfQavRules()
    {
        const QString rules = QStringLiteral(QAV_RULES_PATH);
        const QStringList offered = completions({rules, QString()});
        const QString help = helpOf({rules});
        static const QRegularExpression line(QStringLiteral("Commands: ([^;]*);"));
        const QRegularExpressionMatch match = line.match(help);
        QVERIFY2(match.hasMatch(), qPrintable(help));
        QString named = match.captured(1);
        named.remove(QRegularExpression(QStringLiteral("\\([^)]*\\)")));
        QStringList commands = named.split(QRegularExpression(QStringLiteral("[ ,]+|\\band\\b")), Qt::SkipEmptyParts);
        commands.sort();
        QCOMPARE(offered, commands);
        for (const QString &command : offered)
            QVERIFY2(helpOf({rules, command}).startsWith(QStringLiteral("Usage: qav-rules %1 [options]").arg(command)),
                     qPrintable(command));
        QCOMPARE(completions({rules, QStringLiteral("su")}), QStringList{QStringLiteral("survey")});
    }

    // The value of an option, or an argument, as the help names it.
    void values_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("offered");
        const QString in = dir.path() + u'/';
        const QString host = QStringLiteral(QAV_HOST_PATH), rules = QStringLiteral(QAV_RULES_PATH);
        QTest::newRow("FILE") << QStringList{host, "--settings", in + "demo."}
                              << QStringList{in + "demo.ini", in + "demo.script"};
        QTest::newRow("FILE after =") << QStringList{QAV_WEB_PATH, "--settings", "=", in + "demo.i"}
                                      << QStringList{in + "demo.ini"};
        QTest::newRow("DIR") << QStringList{host, "--workdir", in} << QStringList{in + "databases"};
        QTest::newRow("a value of no kind") << QStringList{rules, "--id", ""} << QStringList{};
        QTest::newRow("an option, not a value") << QStringList{host, "--trace", "--tr"}
                                                << QStringList{"--trace", "--trace-sql"};
        QTest::newRow("server") << QStringList{rules, "survey", "--server", "sq"} << QStringList{"sqlite:"};
        QTest::newRow("server's file") << QStringList{rules, "--server", "sqlite", ":", in + "s"}
                                       << QStringList{in + "sheet.png"};
        QTest::newRow("server's file in one word") << QStringList{rules, "--server", "sqlite:" + in + "s"}
                                                   << QStringList{"sqlite:" + in + "sheet.png"};
        QTest::newRow("the sheet's FILE") << QStringList{QAV_ICONSHEET_PATH, in + "sh"} << QStringList{in + "sheet.png"};
        QTest::newRow("export's [FILE]") << QStringList{rules, "export", "--sql", in + "demo.s"}
                                         << QStringList{in + "demo.script"};
        QTest::newRow("no argument") << QStringList{host, in} << QStringList{};
    }
    void values()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        QCOMPARE(completions(words), offered);
    }
};

QTEST_GUILESS_MAIN(tst_Completion)
#include "tst_completion.moc"
