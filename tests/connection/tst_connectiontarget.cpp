// What every program reads to reach the database: the [Session] values of a
// settings file under their session keys, the connection target they give,
// the one check of a server value, the level, and the SQL password from the
// sources a program allows, always in one order.

#include "connection/SessionValues.h"
#include "connection/SqlPassword.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qavconnection;

namespace {

// A source that has nothing: no keyring entry, no terminal, no variable.
const QString Nothing = QStringLiteral("(nothing)");

SqlPassword::Reader reader(const QString &value, const QString &name, QStringList *asked)
{
    return [value, name, asked]() -> std::optional<QString> {
        // Noted before the value is looked at, so a source asked in vain is listed too.
        asked->append(name);
        if (value == Nothing)
            return std::nullopt;
        return value;
    };
}

} // namespace

// Functions ending in _data supply the rows for the test of the same name, which runs once for
// each row. All tests share one temporary directory, removed together with this object.
class tst_ConnectionTarget : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Writes the text to a file of its own (settings1.ini, settings2.ini and so on), so no row
    // reads what another wrote. The file is closed when the function returns, which puts the bytes
    // on disk before the caller opens the path.
    QString settingsFile(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("settings%1.ini").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    int m_files = 0;

private slots:
    void sessionKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("name alone") << "SQLHostName" << "lvSession.SQLHostName";
        QTest::newRow("with the prefix") << "lvSession.CurrentId" << "lvSession.CurrentId";
        // The prefix is recognized in any letter case and comes out in its one spelling; what
        // follows it is left alone.
        QTest::newRow("prefix in other letter case") << "LVSESSION.SQLDatabase" << "lvSession.SQLDatabase";
        QTest::newRow("other names keep their case") << "sqlhostname" << "lvSession.sqlhostname";
        // The password's name is the exception: it is brought to one spelling, with or without the
        // prefix, so a lookup by its key finds it however the file spells it.
        QTest::newRow("password in any case") << "sqluserPASSWORD" << "lvSession.SQLUserPassword";
        QTest::newRow("password with the prefix") << "LVSession.SQLUSERPASSWORD" << "lvSession.SQLUserPassword";
    }
    void sessionKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(sessionKey(name), key);
    }

    // The section as a settings file writes it, and the target it gives.
    void targetFromTheSessionSection_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("target"); // server, database, SQL user, password, iMIS user
        QTest::newRow("short names")
            << QByteArray("[Session]\nSQLHostName=IMIS-DSN\nSQLDatabase=IMIS\nSQLUserId=qav\n"
                          "SQLUserPassword=pw\nUserId=MANAGER\n")
            << QStringList{"IMIS-DSN", "IMIS", "qav", "pw", "MANAGER"};
        // Keys missing from the section give empty strings, not a failure.
        QTest::newRow("prefixed names, password key in other case")
            << QByteArray("[Session]\nlvSession.SQLHostName=sqlite:/srv/qav.db\nLVSESSION.sqluserpassword=pw\n")
            << QStringList{"sqlite:/srv/qav.db", "", "", "pw", ""};
        // The quotes in the file keep the blanks as part of the values, so the row shows which of
        // them are trimmed later.
        QTest::newRow("blanks trimmed, but not the password's")
            << QByteArray("[Session]\nSQLHostName=\" IMIS-DSN \"\nUserId=\" CLERK\"\nSQLUserPassword=\" pw \"\n")
            << QStringList{"IMIS-DSN", "", "", " pw ", "CLERK"};
        // A file without a [Session] section still reads successfully and gives an empty target;
        // only the case of a missing file, tested below, expects a failure.
        QTest::newRow("other sections are not session values")
            << QByteArray("[Web]\nSQLHostName=IMIS-DSN\n[Connection]\nserver=IMIS-DSN\n")
            << QStringList{"", "", "", "", ""};
    }
    void targetFromTheSessionSection()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, target);
        QMap<QString, QString> session;
        QString error;
        QVERIFY2(readSessionSection(settingsFile(ini), &session, &error), qPrintable(error));
        const qav::ConnectionTarget read = connectionTarget(session);
        // Compared as one list in the order of the "target" column, so a value that lands in the
        // wrong field fails the row.
        QCOMPARE((QStringList{read.server, read.database, read.sqlUser, read.password, read.imisUser}), target);
    }

    void sectionOfAFileThatCannotServe()
    {
        QMap<QString, QString> session;
        QString error;
        QVERIFY(!readSessionSection(dir.filePath(QStringLiteral("none.ini")), &session, &error));
        QVERIFY2(error.contains("no settings file"), qPrintable(error));
        QVERIFY(session.isEmpty());
    }

    // A host hands its session values to the controls: the target's, trimmed,
    // never a level that would hide the host's own LevelSystem.
    void sessionValuesOfATarget()
    {
        // Blanks surround most values to show the trimming, and the closing 8 is a level, which
        // must not turn up in the session.
        const qav::ConnectionTarget target{" IMIS-DSN ", "IMIS ", " qav", " pw ", " MANAGER ", 8};
        const QMap<QString, QString> session = sessionValues(target);
        QCOMPARE(session.value(ServerKey), QStringLiteral("IMIS-DSN"));
        QCOMPARE(session.value(PasswordKey), QStringLiteral(" pw "));
        QCOMPARE(session.value(ImisUserKey), QStringLiteral("MANAGER"));
        QVERIFY(!session.contains(LevelKey));
        // The way back gives the same five values, trimmed; the level is not compared because the
        // session never carried it.
        const qav::ConnectionTarget back = connectionTarget(session);
        QCOMPARE((QStringList{back.server, back.database, back.sqlUser, back.password, back.imisUser}),
                 (QStringList{"IMIS-DSN", "IMIS", "qav", " pw ", "MANAGER"}));
    }

    void serverValueCheck_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("problem"); // empty: the value can serve
        QTest::newRow("empty") << "" << "[Session] SQLHostName is empty";
        QTest::newRow("blanks") << "  " << "[Session] SQLHostName is empty";
        QTest::newRow("prefix alone") << "sqlite:" << "[Session] SQLHostName names no database file";
        // Only a part of the message is given here, since the test looks for the problem text
        // inside the one it finds.
        QTest::newRow("prefix in capitals, blanks around") << " SQLITE: " << "names no database file";
        QTest::newRow("embedded file") << "sqlite:/srv/qav.db" << "";
        QTest::newRow("data source") << "IMIS-DSN" << "";
        // Without the colon, "sqlite" is an ordinary data source name.
        QTest::newRow("data source named sqlite") << "sqlite" << "";
    }
    void serverValueCheck()
    {
        QFETCH(QString, server);
        QFETCH(QString, problem);
        const QString found = serverValueProblem(server, QStringLiteral("[Session] SQLHostName"));
        // An empty expectation needs an exact comparison: every text contains the empty one, so
        // contains() would pass whatever problem was reported.
        if (problem.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(problem), qPrintable(found));
    }

    void level_data()
    {
        QTest::addColumn<QString>("value"); // Nothing: no LevelSystem
        QTest::addColumn<int>("level");     // -1: refused
        // An absent level falls back to the default that the test passes to readLevel, which is 1.
        QTest::newRow("absent") << Nothing << 1;
        QTest::newRow("a number") << "8" << 8;
        QTest::newRow("blanks around") << " 8 " << 8;
        QTest::newRow("lowest") << "0" << 0;
        QTest::newRow("highest") << "99" << 99;
        QTest::newRow("too high") << "100" << -1;
        QTest::newRow("below zero") << "-1" << -1;
        QTest::newRow("not whole") << "8.5" << -1;
        // A level that is present but empty is refused, unlike an absent one.
        QTest::newRow("empty") << "" << -1;
    }
    void level()
    {
        QFETCH(QString, value);
        QFETCH(int, level);
        QMap<QString, QString> session;
        if (value != Nothing)
            session.insert(LevelKey, value);
        // Neither a valid level nor the -1 that marks a refusal, so a successful call that never
        // wrote its result fails the comparison.
        qint32 read = -2;
        QString error;
        const bool ok = readLevel(session, 1, &read, &error);
        QCOMPARE(ok, level >= 0);
        if (ok)
            QCOMPARE(read, level);
        else
            QVERIFY2(error.contains("LevelSystem must be a whole number from 0 to 99"), qPrintable(error));
    }

    // The sources in their one order; a later one is not even asked once an
    // earlier one gave the password.
    void passwordSources_data()
    {
        using S = PasswordSource;
        QTest::addColumn<int>("allowed");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("keyring");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password"); // Nothing: none found
        QTest::addColumn<QStringList>("asked");
        // Flags travel through the int column as a plain number, and the test turns them back with
        // fromInt.
        const int all = (S::Environment | S::Keyring | S::Prompt).toInt();
        QTest::newRow("environment first") << all << "E" << "K" << "P" << "DSN" << "E" << QStringList{};
        // A variable set to the empty string is an answer: the password found is empty, and no
        // reader is asked.
        QTest::newRow("an empty variable counts") << all << "" << "K" << "P" << "DSN" << "" << QStringList{};
        QTest::newRow("then the keyring") << all << Nothing << "K" << "P" << "DSN" << "K" << QStringList{"keyring"};
        QTest::newRow("then the prompt")
            << all << Nothing << Nothing << "P" << "DSN" << "P" << QStringList{"keyring", "prompt"};
        // The keyring is still asked for an embedded database, whose prefix counts in any letter
        // case; only the prompt is left out.
        QTest::newRow("no prompt for the embedded database")
            << all << Nothing << Nothing << "P" << "SQLite:/srv/qav.db" << Nothing << QStringList{"keyring"};
        QTest::newRow("no terminal")
            << all << Nothing << Nothing << Nothing << "DSN" << Nothing << QStringList{"keyring", "prompt"};
        // The prompt could answer "P" here, but it is not among the allowed sources, so nothing is
        // found and it does not appear in the asked list.
        QTest::newRow("web: environment, keyring")
            << (S::Environment | S::Keyring).toInt() << Nothing << Nothing << "P" << "DSN" << Nothing
            << QStringList{"keyring"};
        QTest::newRow("qav-rules: environment, prompt")
            << (S::Environment | S::Prompt).toInt() << Nothing << "K" << "P" << "DSN" << "P" << QStringList{"prompt"};
        QTest::newRow("qav-host: environment only")
            << PasswordSources(S::Environment).toInt() << Nothing << "K" << "P" << "DSN" << Nothing << QStringList{};
        QTest::newRow("a variable not allowed is not used")
            << PasswordSources(S::Keyring).toInt() << "E" << "K" << "P" << "DSN" << "K" << QStringList{"keyring"};
    }
    void passwordSources()
    {
        QFETCH(int, allowed);
        QFETCH(QString, environment);
        QFETCH(QString, keyring);
        QFETCH(QString, prompt);
        QFETCH(QString, server);
        QFETCH(QString, password);
        QFETCH(QStringList, asked);
        // Unset explicitly, so that a variable inherited from the shell that started the test
        // cannot answer in place of the row.
        if (environment == Nothing)
            qunsetenv(SqlPasswordVariable);
        else
            qputenv(SqlPasswordVariable, environment.toUtf8());

        // The variable must be set before this line: the constructor removes it from the
        // environment, yet find() can still return its value later.
        SqlPassword sources(PasswordSources::fromInt(allowed));
        // Whatever the program allows, no program it starts inherits it.
        QVERIFY(!qEnvironmentVariableIsSet(SqlPasswordVariable));
        QStringList readersAsked;
        // Replaces both readers before find() runs, so the result depends on the row and not on
        // the keyring or terminal of the machine.
        sources.setReadersForTesting(reader(keyring, "keyring", &readersAsked),
                                     reader(prompt, "prompt", &readersAsked));
        const std::optional<QString> found = sources.find(server);
        // No password becomes the marker text, which keeps it apart from a password that was found
        // but is empty.
        QCOMPARE(found.value_or(Nothing), password);
        // Checks order as well as membership: a source asked too early, or after the password was
        // found, fails the row even when the password is right.
        QCOMPARE(readersAsked, asked);
    }
};

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(tst_ConnectionTarget)
#include "tst_connectiontarget.moc"
