// The database module: connection start-up and reconnect, the current login,
// the query helpers and their failure values, the parameter store, the
// version and host-change checks and the check of the required objects. Runs
// against a real embedded database seen through a recording backend.

#include "data/modSubroutines.h"
#include "support/AcknowledgedHost.h"
#include "support/RecordingBackend.h"
#include "support/RecordingPlatform.h"
#include "support/TestDatabase.h"

#include <QTest>

#include <memory>

using namespace qav;
using qav::test::RecordingBackend;
using qav::test::RecordingPlatform;
using qav::test::acknowledgedHostChange;
using qav::test::TestDatabase;

namespace {

// The semicolon and the single quote have a meaning in connection strings and in SQL. Tests
// compare this value with what the backend received, which shows that it arrives unaltered.
const QString Password = QStringLiteral("pa;ss'word");

// Each test builds its own Fixture, so database, recorded boxes and recorded statements start
// fresh. The module is constructed with the platform, so platform has to stay declared ahead of
// module.
struct Fixture
{
    explicit Fixture(TestDatabase::Kind kind = TestDatabase::Installed, bool acknowledged = true)
        : db(kind), module(platform)
    {
        auto owned = std::make_unique<RecordingBackend>();
        // The plain pointer is taken before ownership moves into the module's connection;
        // afterwards owned is empty. The pointer is good only while the connection keeps this
        // backend.
        backend = owned.get();
        module.connection().setBackendForTesting(std::move(owned));
        // Storing the host version and checksum as already acknowledged keeps the reminder box out
        // of start-ups. Tests that count boxes depend on this; those about the reminder pass
        // false.
        if (kind == TestDatabase::Installed && acknowledged) {
            db.run(acknowledgedHostChange({QStringLiteral("20.2"), QStringLiteral("C1"), false}));
        }
    }

    // The default level 5 lies below 8, the level from which the host-change reminder asks a
    // question instead of only warning.
    bool start(qint32 level = 5)
    {
        return module.InitializeConnection(db.server(), QStringLiteral("IMIS"), QStringLiteral("qav"), Password, level);
    }

    // Returns the recorded statements that begin with the given text, in the order they were
    // recorded. The match is case-sensitive, so the prefix must be spelled as the module sends it.
    QStringList statementsLike(const QString &start) const
    {
        QStringList found;
        for (const QString &s : backend->statements) {
            if (s.startsWith(start))
                found.append(s);
        }
        return found;
    }

    TestDatabase db;
    RecordingPlatform platform;
    modSubroutines module;
    // Not owned: the object belongs to the module's connection.
    RecordingBackend *backend = nullptr;
};

// Builds the expected text of an error report: description, procedure with line, and source,
// parted by CR LF with none at the end. The line numbers passed in are part of the expected
// message.
QString report(const QString &description, const QString &procedure, int line, const QString &source)
{
    return description + QStringLiteral("\r\nin QAV.modSubroutines.") + procedure + QStringLiteral(" at line ")
           + QString::number(line) + QStringLiteral("\r\nSource: ") + source;
}

} // namespace

class tst_ModSubroutines : public QObject
{
    Q_OBJECT

private slots:
    // Exactly "sa" becomes dbo. Any other name loses a trailing "_i" and then a trailing
    // underscore plus database name, both matched with case: "CLERK_IMIS_i" becomes "CLERK_IMIS"
    // and then "CLERK".
    void calculateAuthID_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("login");
        QTest::newRow("sa is dbo") << "sa" << "IMIS" << "dbo";
        QTest::newRow("SA is not special") << "SA" << "IMIS" << "SA";
        QTest::newRow("Sa is not special") << "Sa" << "IMIS" << "Sa";
        QTest::newRow("_i removed") << "CLERK_i" << "IMIS" << "CLERK";
        QTest::newRow("_i then database") << "CLERK_IMIS_i" << "IMIS" << "CLERK";
        // Shows that the order of the two steps matters. "_i" is not at the end when it is looked
        // for, then "_IMIS" is removed, and the "_i" that is now last stays.
        QTest::newRow("_i not at the end") << "CLERK_i_IMIS" << "IMIS" << "CLERK_i";
        QTest::newRow("_I is not _i") << "CLERK_I" << "IMIS" << "CLERK_I";
        QTest::newRow("only _i") << "_i" << "IMIS" << "";
        QTest::newRow("database in other case stays") << "CLERK_imis" << "IMIS" << "CLERK_imis";
        QTest::newRow("empty") << "" << "IMIS" << "";
    }
    void calculateAuthID()
    {
        QFETCH(QString, userId);
        QFETCH(QString, database);
        QFETCH(QString, login);
        RecordingPlatform platform;
        // No connection is opened here; the login is worked out from the two texts alone.
        modSubroutines module(platform);
        module.CalculateAuthID(userId, database);
        QCOMPARE(module.currentLogin(), login);
    }

    // The suffix is removed only where it matches in exact case at the end. A text shorter than
    // the suffix, or an empty suffix, leaves the text as it was.
    void removeRight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ends with it") << "ABC_x" << "_x" << "ABC";
        QTest::newRow("whole text") << "_x" << "_x" << "";
        QTest::newRow("case differs") << "ABC_X" << "_x" << "ABC_X";
        QTest::newRow("shorter than suffix") << "x" << "_x" << "x";
        QTest::newRow("empty suffix") << "ABC" << "" << "ABC";
    }
    void removeRight()
    {
        QFETCH(QString, text);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        QCOMPARE(modSubroutines::RemoveRight(text, suffix), expected);
    }

    // The plain good case: a prepared database starts without a single box, and the settings reach
    // the backend as they were given.
    void startUpOnReadyDatabase()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.platform.boxes.isEmpty());
        const ConnectionSettings &opened = f.backend->opens.first();
        QCOMPARE(opened.target.database, QStringLiteral("IMIS"));
        QCOMPARE(opened.target.sqlUser, QStringLiteral("qav"));
        QCOMPARE(opened.target.password, Password);
        QCOMPARE(opened.applicationName, QStringLiteral("QAV"));
        QCOMPARE(opened.loginTimeoutSeconds, 30);
        QCOMPARE(opened.commandTimeoutSeconds, 0);
        // The first start records this version.
        QCOMPARE(f.module.SysParamsValue(QStringLiteral("ZOLT.QAV.Version"), QString()), QStringLiteral("2.01.020"));
    }

    void failedOpen()
    {
        Fixture f;
        // The predicate sees the settings of each open and refuses by returning true; here it
        // refuses all of them.
        f.backend->refuseOpen = [](const ConnectionSettings &) { return true; };
        QVERIFY(!f.start());
        // Comparing the whole list also proves that the failed login is reported once, with no
        // second box from a later start-up step.
        QCOMPARE(f.platform.boxTexts(),
                 QStringList{report(QStringLiteral("Login failed for user 'qav'."), "InitializeConnection", 130, "ODBC")});
        QCOMPARE(f.platform.boxes.first().title, QStringLiteral("Velquor for iMIS"));
        QCOMPARE(f.platform.boxes.first().icon, MessageIcon::None);
        QVERIFY(!f.module.connection().isOpen());
        QVERIFY(f.backend->statements.isEmpty()); // no check ran
    }

    // The number of the first message decides: zero and negative numbers are informational, a
    // positive one stops the start-up.
    void providerMessages_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<bool>("started");
        QTest::newRow("informational, number 0") << qint64(0) << true;
        QTest::newRow("negative number") << qint64(-1) << true;
        QTest::newRow("positive number fails") << qint64(5701) << false;
    }
    void providerMessages()
    {
        QFETCH(qint64, number);
        QFETCH(bool, started);
        Fixture f;
        // The second message has the positive number 7 in every row, yet the rows with 0 and -1
        // still start. Only the first message is therefore judged.
        f.backend->messagesOnOpen = {{number, QStringLiteral("Changed database context to 'IMIS'.")},
                                     {7, QStringLiteral("second")}};
        QCOMPARE(f.start(), started);
        if (started) {
            QVERIFY(f.platform.boxes.isEmpty());
            // After a good start no open messages are left on the backend.
            QVERIFY(f.backend->openMessages().isEmpty());
        } else {
            QCOMPARE(f.platform.boxes.size(), 1);
            QCOMPARE(f.platform.boxes.first().text, QStringLiteral("Changed database context to 'IMIS'."));
            // The box carries the provider's number as its title and the bare message as its text,
            // without the procedure and line of an error report.
            QCOMPARE(f.platform.boxes.first().title, QStringLiteral("5701"));
            QVERIFY(!f.module.connection().isOpen());
        }
    }

    // The loss shows up at the next request, which reconnects, runs its statement and returns the
    // value without the user seeing anything.
    void lostConnectionReconnectsOnce()
    {
        Fixture f;
        QVERIFY(f.start(8));
        f.backend->lose();
        QCOMPARE(f.module.Exec_SQL_SP_String(QStringLiteral("select 'still here'")), QStringLiteral("still here"));
        // One open from the start-up and one from the reconnect. The second must bring the same
        // password, so the module has to keep the connection values after the first open.
        QCOMPARE(f.backend->opens.size(), 2);
        QCOMPARE(f.backend->opens.last().target.password, Password);
        QVERIFY(f.platform.boxes.isEmpty());
    }

    void failedReconnectIsReportedPerRequest()
    {
        Fixture f;
        QVERIFY(f.start());
        f.backend->lose();
        // Refusal is switched on only after the start-up has succeeded, so that it hits the
        // reconnects alone.
        f.backend->refuseOpen = [](const ConnectionSettings &) { return true; };
        const QString lost = QStringLiteral("QAV lost its connection and tried to reconnect but could not.");
        // Two rounds show that a failed reconnect does not silence later requests: the second
        // request gives the same three boxes as the first.
        for (int request = 0; request < 2; ++request) {
            f.platform.boxes.clear();
            QVERIFY(!f.module.FetchRS(QStringLiteral("select 1")).isOpen());
            const QStringList texts = f.platform.boxTexts();
            // The order is fixed: the refused login, then the notice about the lost connection,
            // then the report of the helper that made the request.
            QCOMPARE(texts.size(), 3);
            QVERIFY(texts[0].startsWith(QStringLiteral("Login failed")));
            QCOMPARE(texts[1], lost);
            QVERIFY(texts[2].contains(QStringLiteral("in QAV.modSubroutines.FetchRS at line 110")));
        }
        // A released connection has no values left to reconnect with.
        QCOMPARE(f.backend->opens.last().target.sqlUser, QString());
    }

    // A failing statement does not throw to the caller. Each helper reports it and returns its own
    // neutral value: 0, a null text, an empty list or a closed record set.
    void helpersReturnFailureValues()
    {
        Fixture f;
        QVERIFY(f.start());
        const QString bad = QStringLiteral("select * from no_such_table");
        QCOMPARE(f.module.NumericQuery(bad), 0);
        QCOMPARE(f.module.Exec_SQL_SP_String(bad), QString());
        QCOMPARE(f.module.FetchStrings(bad), QStringList());
        QVERIFY(!f.module.FetchRS(bad).isOpen());
        f.module.Exec_SQL_No_Return(bad);
        const QStringList texts = f.platform.boxTexts();
        QCOMPARE(texts.size(), 5); // one report per failing statement
        // The names must stand in the order of the calls above, because report i is matched with
        // helper i.
        const QStringList helpers{"NumericQuery", "Exec_SQL_SP_String", "FetchStrings", "FetchRS", "Exec_SQL_No_Return"};
        for (int i = 0; i < helpers.size(); ++i) {
            // Only the beginning is compared, so text after the source name is allowed. On failure
            // the actual report is printed.
            QVERIFY2(texts[i].startsWith(QStringLiteral("no such table: no_such_table\r\nin QAV.modSubroutines.")
                                         + helpers[i] + QStringLiteral(" at line 110\r\nSource: SQLite")),
                     qPrintable(texts[i]));
        }
    }

    // The reports column counts the boxes a statement causes. Several rows return the same value
    // and differ only in that count, so both have to be checked.
    void helpersOnResults_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("reports");
        QTest::newRow("string trimmed") << "sp" << "select '  padded  '" << "padded" << 0;
        QTest::newRow("string NULL") << "sp" << "select null" << "" << 0;
        QTest::newRow("string no row") << "sp" << "select 'x' where 0 = 1" << "" << 0;
        // The insert comes first in the batch and yields a row count, not rows. The helper does
        // not go on to the later select, so 'late' is never returned and one report appears.
        QTest::newRow("string after a row count") << "sp"
                                                  << "insert into Users values ('A', ''); select 'late'" << "" << 1;
        QTest::newRow("number") << "num" << "select 41 + 1" << "42" << 0;
        // Both this row and the NULL row return 0, but a missing row is reported twice and a NULL
        // once.
        QTest::newRow("number without row") << "num" << "select 1 where 0 = 1" << "0" << 2;
        QTest::newRow("number from NULL") << "num" << "select null" << "0" << 1;
        QTest::newRow("strings") << "strings" << "exec sp_server_info 1" << "1|DBMS_NAME|SQLite" << 0;
        // The NULL column becomes an empty item and costs one report, while ' a ' is trimmed.
        // Joined with a bar, the two items give "|a".
        QTest::newRow("strings with NULL") << "strings" << "select null, ' a '" << "|a" << 1;
        // Without a row the list still has one empty item per column, so two columns give "|". A
        // failing statement gives an empty list instead.
        QTest::newRow("strings without row") << "strings" << "select 1, 2 where 0 = 1" << "|" << 0;
        QTest::newRow("result set without rows") << "rs" << "select 1 where 0 = 1" << "open:0" << 0;
        // A statement that returns no result set gives a closed record set and no report. A select
        // without rows gives an open one with a row count of 0.
        QTest::newRow("result set of an update") << "rs" << "update Users set AccessKeywords = ''" << "closed" << 0;
    }
    void helpersOnResults()
    {
        QFETCH(QString, helper);
        QFETCH(QString, statement);
        QFETCH(QString, expected);
        QFETCH(int, reports);
        Fixture f;
        QVERIFY(f.start());
        QString actual;
        // The helper name picks the call, and each result is turned into text so that one expected
        // column serves them all.
        if (helper == u"sp") {
            actual = f.module.Exec_SQL_SP_String(statement);
        } else if (helper == u"num") {
            actual = QString::number(f.module.NumericQuery(statement));
        } else if (helper == u"strings") {
            actual = f.module.FetchStrings(statement).join(u'|');
        } else {
            RecordSet rs = f.module.FetchRS(statement);
            actual = rs.isOpen() ? QStringLiteral("open:%1").arg(rs.rowCount()) : QStringLiteral("closed");
            // The open result sets in the table have no rows, so they must be at their end from
            // the beginning.
            if (rs.isOpen())
                QVERIFY(rs.eof());
        }
        QCOMPARE(actual, expected);
        QCOMPARE(f.platform.boxes.size(), reports);
    }

    void parameterStore()
    {
        Fixture f;
        QVERIFY(f.start());
        // Lookups in any letter case; the default comes back exactly.
        QCOMPARE(f.module.SysParamsValue(QStringLiteral("system_control.version"), QStringLiteral("d")), QStringLiteral("20.2"));
        // An unknown name returns the caller's default unchanged and causes no box.
        QCOMPARE(f.module.SysParamsValue(QStringLiteral("No.Such.Name"), QStringLiteral("0.00.000")), QStringLiteral("0.00.000"));
        // A written value is read back at once; quotes survive both ways.
        f.module.WriteSysParams(QStringLiteral("ZOLT.QAV.It's"), QStringLiteral("O'Brien's \"value\""));
        // Written as It's and looked up as IT'S, so a freshly written name is also found in any
        // letter case.
        QCOMPARE(f.module.SysParamsValue(QStringLiteral("ZOLT.QAV.IT'S"), QString()), QStringLiteral("O'Brien's \"value\""));
        // A list of exactly one item shows that the write was sent once. Single quotes are doubled
        // in the SQL literal, while double quotes go through as they are.
        QCOMPARE(f.statementsLike(QStringLiteral("exec pqav_WriteSystemParams 'ZOLT.QAV.It")),
                 QStringList{QStringLiteral("exec pqav_WriteSystemParams 'ZOLT.QAV.It''s', 'O''Brien''s \"value\"'")});
        // Changed elsewhere: seen only after the store is erased.
        f.db.run(QStringLiteral("update System_Params set ShortValue = 'changed' where ParameterName = 'ZOLT.QAV.It''s'"));
        // Lookups are answered from the loaded store, so a change made directly in the database
        // stays invisible until EraseSysParams() forces a reload.
        QCOMPARE(f.module.SysParamsValue(QStringLiteral("ZOLT.QAV.It's"), QString()), QStringLiteral("O'Brien's \"value\""));
        f.module.EraseSysParams();
        QCOMPARE(f.module.SysParamsValue(QStringLiteral("ZOLT.QAV.It's"), QString()), QStringLiteral("changed"));
        QVERIFY(f.platform.boxes.isEmpty());
    }

    void parameterStoreEdges()
    {
        // Without the stored acknowledgement this start-up may show boxes of its own, so they are
        // cleared before the test counts any.
        Fixture f(TestDatabase::Installed, false);
        QVERIFY(f.module.InitializeConnection(f.db.server(), "IMIS", "qav", Password, 5));
        f.platform.boxes.clear();
        // The rows are replaced after start-up, when the store may already be loaded. The erase
        // that follows is what makes the next lookup read them.
        f.db.run(QStringLiteral("delete from System_Params; insert into System_Params values ('A.Null', null),"
                                " ('a.case', 'first'), ('A.CASE', 'second')"));
        f.module.EraseSysParams();
        // NULL value: reported while loading, then present and empty.
        QCOMPARE(f.module.SysParamsValue(QStringLiteral("A.Null"), QStringLiteral("default")), QString());
        // The NULL is reported once, by the loading step and not by the lookup. The name counts as
        // present, so the caller's default is not used.
        QCOMPARE(f.platform.boxes.size(), 1);
        QVERIFY(f.platform.boxes.first().text.contains(QStringLiteral("in QAV.modSubroutines.ReloadSystemParams at line")));
        // Of two names that differ in case only, the one sorted later wins.
        const QString value = f.module.SysParamsValue(QStringLiteral("a.CASE"), QString());
        // Which of the two names sorts later is left open here, so either value passes. What
        // matters is that one of them is found and not the empty default.
        QVERIFY(value == u"first" || value == u"second");

        f.db.run(QStringLiteral("delete from System_Params"));
        f.module.EraseSysParams();
        // An empty table is a valid store: nothing of the earlier load survives the erase, and the
        // default comes back.
        QCOMPARE(f.module.SysParamsValue(QStringLiteral("A.CASE"), QStringLiteral("default")), QStringLiteral("default"));
    }

    // From level 8 the user is asked Yes or No, and only Yes stores the acknowledgement. Below
    // that, a warning with just an OK button appears and nothing is written.
    void hostChangeReminder_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("acknowledged"); // version|checksum already stored
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("written");
        QTest::newRow("level 8, Yes") << 8 << "" << "Yes" << "Sanity Check" << true;
        QTest::newRow("level 8, No") << 8 << "" << "No" << "Sanity Check" << false;
        QTest::newRow("level 7") << 7 << "" << "" << "Non-critical warning" << false;
        // The version is the same and only the checksum moved from OLD to C1. A difference in
        // either one is enough to bring the reminder.
        QTest::newRow("only the checksum differs") << 9 << "20.2|OLD" << "Yes" << "Sanity Check" << true;
        QTest::newRow("acknowledged") << 9 << "20.2|C1" << "" << "" << false;
    }
    void hostChangeReminder()
    {
        QFETCH(int, level);
        QFETCH(QString, acknowledged);
        QFETCH(QString, answer);
        QFETCH(QString, box);
        QFETCH(bool, written);
        Fixture f(TestDatabase::Installed, false);
        // The program's own version is stored as current, so start-up has no reason to write it.
        // The write count further down then covers the acknowledgement alone.
        f.db.run(QStringLiteral("insert into System_Params values ('System_Control.Version', '20.2'),"
                                " ('System_Control.Checksum', 'C1'), ('ZOLT.QAV.Version', '2.01.020')"));
        if (!acknowledged.isEmpty()) {
            const QStringList parts = acknowledged.split(u'|');
            f.db.run(QStringLiteral("insert into System_Params values ('ZOLT.QAV.Imis_Version', '%1'),"
                                    " ('ZOLT.QAV.Imis_Checksum', '%2')").arg(parts[0], parts[1]));
        }
        // The box is shown inside the start-up, so its answer must be queued beforehand. Rows with
        // an empty answer queue nothing.
        if (!answer.isEmpty())
            f.platform.answers.enqueue(answer == u"Yes" ? MessageAnswer::Yes : MessageAnswer::No);
        QVERIFY(f.start(level)); // the reminder never fails a start-up

        QCOMPARE(f.platform.boxes.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            const auto &shown = f.platform.boxes.first();
            QCOMPARE(shown.title, box);
            QCOMPARE(shown.icon, MessageIcon::None);
            QCOMPARE(shown.buttons, level >= 8 ? MessageButtons::YesNo : MessageButtons::Ok);
            if (level >= 8) {
                QCOMPARE(shown.text,
                         QStringLiteral("QAV has detected a change in iMIS version or Checksum.\r\n\r\n"
                                        "New versions of iMIS and new modules can change the way iMIS works, which could\r\n"
                                        " cause your alerts to fail or function incorrectly.  This notification is to remind\r\n"
                                        " you to review your alerts for the impact of these changes.  It is recommended that\r\n"
                                        " you keep this reminder in place until you have tested your alerts.\r\n\r\n"
                                        "Do you want to clear this reminder now?"));
            } else {
                QCOMPARE(shown.text,
                         QStringLiteral("A system change requires review by your System Manager.  Please log in to iMIS "
                                        "as ZKYEWKQ!yz and open QAV to clear this warning.  QAV will operate normally, "
                                        "even though you are receiving this warning."));
            }
        }
        // An acknowledgement takes two writes, one for the version and one for the checksum; the
        // other rows must send none.
        QCOMPARE(f.statementsLike(QStringLiteral("exec pqav_WriteSystemParams")).size(), written ? 2 : 0);
        if (written) {
            QCOMPARE(f.module.SysParamsValue(QStringLiteral("ZOLT.QAV.Imis_Version"), QString()), QStringLiteral("20.2"));
            QCOMPARE(f.module.SysParamsValue(QStringLiteral("ZOLT.QAV.Imis_Checksum"), QString()), QStringLiteral("C1"));
            // Acknowledged: the next start shows nothing.
            f.platform.boxes.clear();
            // Starts the same fixture again with no answer queued, relying on the values written
            // by the first start.
            QVERIFY(f.start(level));
            QVERIFY(f.platform.boxes.isEmpty());
        }
    }

    // An older or absent stored version is replaced by this one. A newer one refuses the start and
    // must remain in the table.
    void versionCheck_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("afterwards");
        QTest::newRow("none stored") << "" << true << "2.01.020";
        QTest::newRow("older stored") << "2.01.019" << true << "2.01.020";
        QTest::newRow("same stored") << "2.01.020" << true << "2.01.020";
        QTest::newRow("newer stored") << "2.02.000" << false << "2.02.000";
        // Versions are compared as text, character by character. "10.00.000" sorts before
        // "2.01.020" because 1 comes before 2, so it counts as older and is overwritten.
        QTest::newRow("two-digit major sorts first") << "10.00.000" << true << "2.01.020";
    }
    void versionCheck()
    {
        QFETCH(QString, stored);
        QFETCH(bool, started);
        QFETCH(QString, afterwards);
        Fixture f;
        if (!stored.isEmpty())
            f.db.run(QStringLiteral("insert into System_Params values ('ZOLT.QAV.Version', '%1')").arg(stored));
        QCOMPARE(f.start(), started);
        // The prefix includes the parameter name with its closing quote, so writes of other
        // parameters are not counted.
        const int writes = f.statementsLike(QStringLiteral("exec pqav_WriteSystemParams 'ZOLT.QAV.Version'")).size();
        // A write is expected just when the stored text has to change. The same version and a
        // refused newer one both leave it alone.
        QCOMPARE(writes, afterwards == stored ? 0 : 1);
        if (!started) {
            QCOMPARE(f.platform.boxes.size(), 1);
            QCOMPARE(f.platform.boxes.first().title, QStringLiteral("Newer version in use"));
            QCOMPARE(f.platform.boxes.first().text,
                     QStringLiteral("This version of Velquor is 2.01.020.\r\n"
                                    "The iMIS database indicates that version 2.02.000 is also in use.\r\n\r\n"
                                    "Because that version is newer, this copy of Velquor will not operate,\r\n"
                                    "on the assumption that the newer version fixes bugs or adds important features.\r\n"
                                    "Please contact your System Manager for an upgrade."));
            QVERIFY(!f.module.connection().isOpen());
        }
        // The row is read through the test database and not the module, because a refused start
        // has closed the module's connection. This relies on the row being there; first() on an
        // empty list is not allowed.
        const auto rows = f.db.run(QStringLiteral("select ShortValue from System_Params where ParameterName = 'ZOLT.QAV.Version'"));
        QCOMPARE(rows.first().rows.first().first().textValue(), afterwards);
    }

    // The change is SQL that alters the installed database before the start-up looks at it. An
    // empty change leaves the complete installation.
    void requiredObjects_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("valid");
        QTest::newRow("installed") << "" << true;
        // Object names are matched without regard to case. The rename goes through x because
        // SQLite itself treats the two spellings as the same table name.
        QTest::newRow("table name in other case")
            << "alter table tqav_AlertOutput rename to x; alter table x rename to TQAV_ALERTOUTPUT" << true;
        QTest::newRow("output table missing") << "drop table tqav_AlertOutput" << false;
        // In the test database a procedure exists as a row in qav_procedures, so deleting the row
        // makes it missing.
        QTest::newRow("fixed-text procedure missing")
            << "delete from qav_procedures where name = 'pqav_calculate_fixed_text'" << false;
    }
    void requiredObjects()
    {
        QFETCH(QString, change);
        QFETCH(bool, valid);
        Fixture f;
        if (!change.isEmpty())
            f.db.run(change);
        QCOMPARE(f.start(), valid);
        // Every check is asked, whatever the earlier ones gave.
        QCOMPARE(f.statementsLike(QStringLiteral("exec sp_server_info 1")).size(), 1);
        // The counts are the same for valid and invalid rows, which is how the test proves that a
        // failed check does not cut the later ones short.
        QCOMPARE(f.statementsLike(QStringLiteral("select count(*) from sysobjects where uid = 1")).size(), 4);
        if (!valid) {
            QCOMPARE(f.platform.boxes.last().title, QStringLiteral("Critical: missing objects"));
            QCOMPARE(f.platform.boxes.last().icon, MessageIcon::Critical);
            QCOMPARE(f.platform.boxes.last().text,
                     QStringLiteral("QAV is missing some required SQL objects and cannot operate.\r\n\r\n"
                                    "To correct this problem, please execute QAV_install.sql in your iMIS database.  "
                                    "This script can be found in the directory where you installed QAV.\r\n\r\n"
                                    "You may also need to create the procedure pqav_calculate_fixed_text.  "
                                    "The file QAV_fixed_text.sql in the install directory has an example.\r\n\r\n"
                                    "QAV will now terminate."));
            QVERIFY(!f.module.connection().isOpen());
        }
    }

    // The product name is compared in exact case: the real answer "SQLite" passes in the other
    // tests, "sqlite" stops the start-up.
    void productNameMustMatch()
    {
        Fixture f;
        // A canned result is keyed by the statement text and takes the place of the real answer.
        // It has the three columns of the server's reply, with the name in the third.
        f.backend->canned.insert(QStringLiteral("exec sp_server_info 1"),
                                 {SqlResult::rowSet({"attribute_id", "attribute_name", "attribute_value"},
                                                    {{SqlValue::integer(1), SqlValue::text("DBMS_NAME"),
                                                      SqlValue::text("sqlite")}})});
        QVERIFY(!f.start());
        // The object checks still run after the product name has failed.
        QCOMPARE(f.statementsLike(QStringLiteral("select count(*) from sysobjects")).size(), 4);
    }
};

// No window system is needed, because message boxes go to the recording platform instead of the
// screen.
QTEST_GUILESS_MAIN(tst_ModSubroutines)
#include "tst_modsubroutines.moc"
