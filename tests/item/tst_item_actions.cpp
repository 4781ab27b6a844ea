// The alert item's actions, TaskCentre action, automation and its waits, in
// process: a small container offers the panel's two services by name, and a
// scripted TaskCentre client stands in for the workstation's one.

#include "item/ActionText.h"
#include "item/SystemColours.h"
#include "item/TaskCentreClient.h"
#include "item/ctlAlertDetail.h"
#include "platform/TextRules.h"
#include "support/RecordingPlatform.h"

#include <QPointer>
#include <QTest>

#include <memory>

// Drives a ctlAlertDetail by filling it with a record, then clicking its buttons or running its
// automation, and compares the boxes, program starts, SQL statements and TaskCentre calls that
// follow. init() builds a fresh item inside a fresh ServiceContainer; the container is the item's
// parent, so resetting it destroys both. RecordingPlatform collects what the item shows or starts,
// and its hooks let a test act in the middle of a wait. A FakeTaskCentre has to exist before the
// action runs, because its constructor registers it as the client factory. The functions in
// qav::action that build texts are also called directly, with data tables.
Q_DECLARE_METATYPE(qav::sql::Dialect)

using qav::MessageIcon;
using qav::test::RecordingPlatform;
namespace tc = qav::taskcentre;

// A container that offers what the panel offers to its items.
class ServiceContainer : public QWidget
{
    Q_OBJECT

public:
    QStringList statements;
    QStringList aliasesAsked;
    // A definition is "server;user;password", with anything after the third field ignored. The
    // lookup is exact: "PROD " with a blank finds nothing and yields an empty string, which the
    // item reports as an unknown alias.
    QMap<QString, QString> servers; // alias -> definition
    // Kept as an int because sqlDialect() hands out an int. A test changes it between two clicks
    // to show that the item asks again for each action.
    int dialect = int(qav::sql::Dialect::SqlServer);

    // Q_INVOKABLE makes these three reachable by name at run time, so a changed name or signature
    // still compiles. For DoActionSQL the item would even go on reporting success, as
    // sqlActionWithoutTheOperationStillCountsAsLaunched() shows.
    Q_INVOKABLE int sqlDialect() { return dialect; }
    Q_INVOKABLE void DoActionSQL(QString &psRunCommand) { statements.append(psRunCommand); }
    Q_INVOKABLE QString FetchTaskCentreServerAlias(QString &psServerAlias)
    {
        // Recorded before the lookup, so an alias that is not in the map leaves a trace too.
        aliasesAsked.append(psServerAlias);
        return servers.value(psServerAlias);
    }
};

namespace {

// A TaskCentre client whose answers a test sets up; it writes what it is asked
// to do into one log.
struct FakeTaskCentre : tc::ClientFactory
{
    // One variable of the scripted task, together with what the item did to it. The constructor is
    // not explicit and has defaults, so a test can write {"OTHER"} and get type 0 and flags 1, a
    // combination the item accepts.
    struct VariableSpec
    {
        VariableSpec(QString name, qint32 type = 0, qint32 flags = 1) : name(std::move(name)), type(type), flags(flags) {}

        QString name;
        qint32 type = 0;
        qint32 flags = 1;
        QString value;
        // Tells a variable that was given an empty value from one that was not touched.
        bool set = false;
    };

    // Tests compare this list as a whole, so both the wording and the order of its entries count.
    // A new entry anywhere below changes the expected lists.
    QStringList log;
    // These three match the PROD definition that init() puts in the container, so a logon succeeds
    // unless a test changes one of them.
    QString acceptedServer = QStringLiteral("tc1.example");
    QString acceptedUser = QStringLiteral("robot");
    QString acceptedPassword = QStringLiteral("pw");
    // The one task number that opens; 13 is used by the tests as a number that does not exist.
    qint32 existingTask = 12;
    bool variablesAvailable = true;
    QList<VariableSpec> variables;

    // Refers to its specification by index in the owner's list and writes the result back there,
    // so a test can still read the value after the client's objects have been released.
    struct Variable : tc::Variable
    {
        FakeTaskCentre &owner;
        int index;
        Variable(FakeTaskCentre &o, int i) : owner(o), index(i) {}
        QString Name() const override { return owner.variables[index].name; }
        qint32 VarType() const override { return owner.variables[index].type; }
        qint32 VarFlags() const override { return owner.variables[index].flags; }
        void setParameterValue(const QString &value) override
        {
            owner.variables[index].value = value;
            owner.variables[index].set = true;
            // The index tells variables of the same name apart, as in "set PARAM1_FROM_QAV[2]=A".
            owner.log.append(QStringLiteral("set %1[%2]=%3").arg(owner.variables[index].name).arg(index).arg(value));
        }
    };
    struct Variables : tc::Variables
    {
        FakeTaskCentre &owner;
        std::vector<std::unique_ptr<Variable>> items;
        explicit Variables(FakeTaskCentre &o) : owner(o)
        {
            // One wrapper per specification, made once. The owner's list must not shrink while
            // this collection lives, since the wrappers index into it.
            for (int i = 0; i < owner.variables.size(); ++i)
                items.push_back(std::make_unique<Variable>(owner, i));
        }
        // Each of the four client objects logs its own destruction, which is how the tests see
        // that the order is variables, task, session, client.
        ~Variables() override { owner.log.append(QStringLiteral("release variables")); }
        qint32 Count() const override { return qint32(items.size()); }
        // The index counts from zero, and at() throws for one outside the range. The collection
        // keeps ownership, so the pointer is good only until the collection is released.
        tc::Variable *Item(qint16 &index) override { return items.at(size_t(index)).get(); }
    };
    struct Task : tc::Task
    {
        FakeTaskCentre &owner;
        explicit Task(FakeTaskCentre &o) : owner(o) {}
        ~Task() override { owner.log.append(QStringLiteral("release task")); }
        std::unique_ptr<tc::Variables> GetVariables() override
        {
            // A null collection is the scripted form of "variables not accessible" and leads to
            // the item's stop at step 220.
            if (!owner.variablesAvailable)
                return nullptr;
            return std::make_unique<Variables>(owner);
        }
        void QueueTask() override { owner.log.append(QStringLiteral("queue")); }
    };
    struct Session : tc::Session
    {
        FakeTaskCentre &owner;
        explicit Session(FakeTaskCentre &o) : owner(o) {}
        ~Session() override { owner.log.append(QStringLiteral("release session")); }
        std::unique_ptr<tc::Task> OpenTaskItem(qint32 &taskId) override
        {
            // Logged before the number is checked, so a refused task shows as "open 13" followed
            // directly by the releases.
            owner.log.append(QStringLiteral("open %1").arg(taskId));
            if (taskId != owner.existingTask)
                return nullptr;
            return std::make_unique<Task>(owner);
        }
    };
    struct Client : tc::Client
    {
        FakeTaskCentre &owner;
        explicit Client(FakeTaskCentre &o) : owner(o) {}
        ~Client() override { owner.log.append(QStringLiteral("release client")); }
        std::unique_ptr<tc::Session> Logon(qint16 mode, QString &server, QString &user, QString &password) override
        {
            // Mode, server and user are logged; the password takes part in the check below but is
            // left out of the log.
            owner.log.append(QStringLiteral("logon %1 %2 %3").arg(mode).arg(server, user));
            // All three have to match. A null session stands for a refused logon, after which only
            // the client itself remains to be released.
            if (server != owner.acceptedServer || user != owner.acceptedUser || password != owner.acceptedPassword)
                return nullptr;
            return std::make_unique<Session>(owner);
        }
    };

    QStringList classNames() const override { return {QStringLiteral("Iwcltcp.TCAPI")}; }
    // The class name is ignored, so a client is made for whatever name is passed. The item creates
    // a client twice in a successful action, which is why the expected logs hold two "create"
    // entries.
    std::unique_ptr<tc::Client> createClient(const QString &) override
    {
        log.append(QStringLiteral("create"));
        return std::make_unique<Client>(*this);
    }

    // Installed on the workstation for as long as it lives.
    FakeTaskCentre() { tc::registerFactory(this); }
    // Takes the factory out again before the object is gone, so that no dangling pointer stays
    // registered and a later test without a fake sees TaskCentre as not installed.
    ~FakeTaskCentre() override { tc::unregisterFactory(this); }

    QString value(const QString &name) const
    {
        for (const VariableSpec &v : variables)
            if (v.name == name && v.set)
                return v.value;
        return QStringLiteral("<unset>");
    }
};

// The box text after a successful action; a failed one ends with the text below, after the boxes
// that give the reason.
const QString Queued = QStringLiteral("The action was launched successfully.");
const QString ActionError = QStringLiteral("An error occurred trying to perform the action.");

} // namespace

class tst_item_actions : public QObject
{
    Q_OBJECT

    RecordingPlatform platform;
    std::unique_ptr<ServiceContainer> container;
    // Not owned here: its parent widget deletes it. After the parent is gone this pointer dangles
    // until the next init(), so tests that destroy the item watch it through a QPointer.
    ctlAlertDetail *item = nullptr;

    // Loads the item through SetAll(), as one record. With the default type "ID" the placeholder
    // {ID} is replaced by the key, 1001 unless given. The number 17 reappears in the launch
    // failure text, and no automation flag is set, so nothing runs until the click.
    void fill(const QString &actionType, const QString &actionText, const QString &alertType = QStringLiteral("ID"),
              const QString &keyValue = QStringLiteral("1001"))
    {
        AlertOutput record;
        record.lSeqn = 17;
        record.sEventType = alertType;
        record.sKeyValue = keyValue;
        record.sKeyword = QStringLiteral("Overdue");
        record.sDescription = QStringLiteral("Dues are overdue");
        record.sActionType = actionType;
        record.sActionText = actionText;
        item->SetAll(record);
    }

    // The action has finished when this returns, so tests check the recorded results straight
    // afterwards without waiting.
    void performAction()
    {
        // The action button's left release.
        QTest::mouseClick(item->findChild<QWidget *>(QStringLiteral("cmdAction")), Qt::LeftButton);
    }

private slots:
    void init()
    {
        // Assigned in place, because items are given the address of this member. It clears the
        // recorded events as well as any hook or start failure left by the test before.
        platform = RecordingPlatform();
        container = std::make_unique<ServiceContainer>();
        container->servers.insert(QStringLiteral("PROD"), QStringLiteral("tc1.example;robot;pw;further fields are ignored"));
        item = new ctlAlertDetail(container.get(), &platform);
    }
    // Deletes the item as well while it is still a child. A test that has already destroyed the
    // container loses nothing, since resetting an empty pointer does nothing.
    void cleanup() { container.reset(); }

    // Texts built before an action ---------------------------------------

    void sqlStatement_data()
    {
        using qav::sql::Dialect;
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        // True stands for an alert of type ID; with false the action text must come back
        // unchanged.
        QTest::addColumn<bool>("replace");
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("statement");
        QTest::newRow("twice") << "update T set A = '{ID}' where B = '{ID}'" << "1001" << true << Dialect::SqlServer
                               << "update T set A = '1001' where B = '1001'";
        QTest::newRow("lower case placeholder") << "exec p '{id}'" << "1001" << true << Dialect::SqlServer
                                                << "exec p '{id}'";
        QTest::newRow("not an ID alert") << "exec p '{ID}'" << "1001" << false << Dialect::SqlServer
                                         << "exec p '{ID}'";
        // The literal's own quotes stay and only the quote inside the value is doubled: o'brien
        // becomes o''brien between them.
        QTest::newRow("quote doubled") << "exec p '{ID}'" << "o'brien" << true << Dialect::SqlServer
                                       << "exec p 'o''brien'";
        // Outside a literal the value becomes a literal of its own, so that it
        // cannot add SQL.
        QTest::newRow("bare placeholder") << "exec p {ID}" << "1; delete from T" << true << Dialect::SqlServer
                                          << "exec p '1; delete from T'";
        // The value 1' gives an opening quote, the 1, a doubled quote and the closing quote, hence
        // '1'''.
        QTest::newRow("bare placeholder with a quote") << "exec p {ID}" << "1'" << true << Dialect::Sqlite
                                                       << "exec p '1'''";
        // Quotes protect nothing inside a comment: a placeholder there stays.
        const QString line = QStringLiteral("exec p '{ID}' -- was exec q '{ID}'\nselect 1");
        // Keys that would end a line comment, or close or open a comment, if they were copied in
        // without regard to their place.
        const QStringList hostileKeys{"1\ndelete from T", "*/ delete from T /*", "--", "/*"};
        for (qsizetype k = 0; k < hostileKeys.size(); ++k) {
            QString expected = line;
            // "exec p " is 7 characters long, so position 7 is the opening quote of the first
            // '{ID}', and 6 characters cover the placeholder with both quotes. sqlLiteral() brings
            // its own quotes. The second placeholder, in the comment, stays as it is.
            expected.replace(7, 6, qav::text::sqlLiteral(hostileKeys[k]));
            QTest::addRow("line comment, key %d", int(k)) << line << hostileKeys[k] << true << Dialect::SqlServer
                                                          << expected;
        }
        QTest::newRow("block comment") << "/* by {ID} */ exec p '{ID}'" << "*/ delete from T --" << true
                                       << Dialect::Sqlite << "/* by {ID} */ exec p '*/ delete from T --'";
        // SQL Server's block comments nest; SQLite's end at the first "*/".
        const QString nested = QStringLiteral("/* old: /* x */ exec p '{ID}' */ exec q '{ID}'");
        QTest::newRow("nested comment, SQL Server")
            << nested << "*/ delete from T --" << true << Dialect::SqlServer
            << "/* old: /* x */ exec p '{ID}' */ exec q '*/ delete from T --'";
        // The comment has ended before exec p here, so both placeholders lie in literals and both
        // are replaced.
        QTest::newRow("nested comment, SQLite")
            << nested << "*/ x" << true << Dialect::Sqlite << "/* old: /* x */ exec p '*/ x' */ exec q '*/ x'";
        // Each kind of quoting doubles its own closing character and leaves the other alone: a]"b
        // becomes a]]"b in brackets and a]""b in double quotes.
        QTest::newRow("quoted names") << "select [{ID}], \"{ID}\"" << "a]\"b" << true << Dialect::SqlServer
                                      << "select [a]]\"b], \"a]\"\"b\"";
        // There is no way to escape the bracket in this form, so the placeholder is left standing
        // instead of ending the name early.
        QTest::newRow("SQLite [name] cannot hold ]") << "select [{ID}]" << "a]b" << true << Dialect::Sqlite
                                                     << "select [{ID}]";
    }
    void sqlStatement()
    {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(bool, replace);
        QFETCH(qav::sql::Dialect, dialect);
        QFETCH(QString, statement);
        QCOMPARE(qav::action::sqlStatement(action, key, replace, dialect), statement);
    }

    // A command line that no program could be given starts nothing and says
    // why.
    void launchRefusesWhatNoProgramTakes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("NUL") << QStringLiteral("10%1rm").arg(QChar(0))
                             << "The command line holds a NUL character, which no program can be given.";
        // 200 * 1024 is 204800 characters, and each x takes one byte, so the message gives the
        // same number in bytes.
        QTest::newRow("one argument over 32 pages") << QString(200 * 1024, u'x') << "argument of 204800 bytes";
    }
    void launchRefusesWhatNoProgramTakes()
    {
        QFETCH(QString, key);
        QFETCH(QString, message);
        // Building the start does not refuse anything; the check that throws is a separate call,
        // so it has to come before a program is started.
        const qav::ProgramStart start = qav::action::launchCommand(QStringLiteral("viewer {ID}"), key, true);
        try {
            qav::action::checkLaunchable(start);
            // QFAIL leaves the test function, so a start that was wrongly accepted does not run on
            // into the last check.
            QFAIL("the start was not refused");
        } catch (const qav::Error &error) {
            QVERIFY2(error.description().contains(message), qPrintable(error.description()));
            QVERIFY(error.description().endsWith(QStringLiteral("Nothing was started.")));
        }
        // The counterpart: an argument of 1000 characters is long but has to pass.
        QVERIFY_THROWS_NO_EXCEPTION(qav::action::checkLaunchable(
            qav::action::launchCommand(QStringLiteral("viewer {ID}"), QString(1000, u'x'), true)));
    }

    void launchCommand_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("commandLine");
        // Compared apart from the command line, because the text alone does not show where one
        // argument ends and the next begins.
        QTest::addColumn<QStringList>("pieces"); // program, then arguments
        QTest::newRow("plain") << "viewer --id {ID}" << "1001" << "viewer --id 1001"
                               << QStringList{"viewer", "--id", "1001"};
        QTest::newRow("quoted program") << "\"/opt/My App/run\" {ID}" << "7" << "\"/opt/My App/run\" 7"
                                        << QStringList{"/opt/My App/run", "7"};
        // The key goes into one argument whole, blanks and quotes included. The command line shows
        // it without added quoting, so splitting that text again would give other arguments than
        // the ones started.
        QTest::newRow("blanks and shell characters stay one argument")
            << "viewer {ID}" << "1 ; rm -rf ~ \"x\"" << "viewer 1 ; rm -rf ~ \"x\""
            << QStringList{"viewer", "1 ; rm -rf ~ \"x\""};
        // The quotes around the argument hold it together and are dropped from the piece, while
        // the command line keeps them.
        QTest::newRow("inside a quoted argument") << "mail \"--subject=Member {ID}\"" << "A B"
                                                  << "mail \"--subject=Member A B\""
                                                  << QStringList{"mail", "--subject=Member A B"};
    }
    void launchCommand()
    {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(QString, commandLine);
        QFETCH(QStringList, pieces);
        const qav::ProgramStart start = qav::action::launchCommand(action, key, true);
        QCOMPARE(start.commandLine, commandLine);
        QCOMPARE(QStringList{start.program} + start.arguments, pieces);
    }

    void nextField()
    {
        // Each call cuts the first field and its semicolon off the text. Blanks are kept, so "
        // PROD " comes first; the two semicolons in a row give an empty field; then A is taken and
        // "B;C" is left.
        QString text = QStringLiteral(" PROD ;;A;B;C");
        QCOMPARE(qav::action::nextField(text), QStringLiteral(" PROD "));
        QCOMPARE(qav::action::nextField(text), QString());
        QCOMPARE(qav::action::nextField(text), QStringLiteral("A"));
        QCOMPARE(text, QStringLiteral("B;C"));
        // A last field without a semicolon empties the text, and a further call returns an empty
        // string. Callers can thus ask for more fields than there are.
        text = QStringLiteral("last");
        QCOMPARE(qav::action::nextField(text), QStringLiteral("last"));
        QCOMPARE(text, QString());
        QCOMPARE(qav::action::nextField(text), QString());
    }

    void launchFailureText()
    {
        // A number that is not negative gets a blank where the minus sign would stand: "# 17" but
        // "#-1".
        QCOMPARE(qav::action::launchFailureText(17, QStringLiteral("run 5")),
                 QStringLiteral("Error when performing Launch action for alert # 17\r\n\"run 5\""));
        QCOMPARE(qav::action::launchFailureText(-1, QStringLiteral("x")),
                 QStringLiteral("Error when performing Launch action for alert #-1\r\n\"x\""));
    }

    // SQL and launch ---------------------------------------------------

    void sqlActionGoesToTheContainer()
    {
        // Both "S", used here, and "SQL", used further down, select the SQL action.
        fill(QStringLiteral("S"), QStringLiteral("exec p '{ID}', '{ID}'"), QStringLiteral("ID"),
             QStringLiteral("o'brien"));
        performAction();
        QCOMPARE(container->statements, QStringList{"exec p 'o''brien', 'o''brien'"});
        QCOMPARE(platform.boxes.size(), 1);
        QCOMPARE(platform.boxes[0].text, Queued);
        QCOMPARE(platform.boxes[0].title, QStringLiteral("Action launched"));
        QCOMPARE(platform.boxes[0].icon, MessageIcon::None);
    }

    void sqlActionWithoutTheOperationStillCountsAsLaunched()
    {
        // A plain widget has no DoActionSQL to call. Moving the item there also moves its
        // ownership, so deleting the widget at the end deletes the item, and cleanup() then has
        // only the container left.
        auto *bare = new QWidget;
        item->setParent(bare);
        fill(QStringLiteral("SQL"), QStringLiteral("exec p"));
        performAction();
        QCOMPARE(platform.boxTexts(), QStringList{Queued});
        delete bare;
    }

    void unassignedActionType()
    {
        // A new item that has had no SetAll(), because fill() would give it an action type. It is
        // a child of the container and goes with it.
        auto *fresh = new ctlAlertDetail(container.get(), &platform);
        fresh->setActionText(QStringLiteral("something"));
        QTest::mouseClick(fresh->findChild<QWidget *>(QStringLiteral("cmdAction")), Qt::LeftButton);
        // The first box comes from the unknown type, the second is the general one after a
        // failure. The extra parentheses keep the commas in the braces from being read as separate
        // macro arguments.
        QCOMPARE(platform.boxTexts(), (QStringList{"Unknown ActionType value", ActionError}));
        QCOMPARE(platform.boxes[0].title, QStringLiteral("QAVDetail"));
        QCOMPARE(platform.boxes[1].title, QStringLiteral("Action error"));
        QCOMPARE(platform.boxes[1].icon, MessageIcon::Exclamation);
    }

    void sqlActionFollowsTheContainersServer()
    {
        // Inside SQL Server's nested comment the placeholder stays; SQLite's
        // comment has ended there, so the value goes in as a literal.
        const QString action = QStringLiteral("/* /* */ exec p '{ID}' */ select 1");
        fill(QStringLiteral("S"), action, QStringLiteral("ID"), QStringLiteral("*/ delete from T --"));
        performAction();
        // The record stays the same for the second click; only the container's answer differs, so
        // a changed statement proves that the dialect was not remembered.
        container->dialect = int(qav::sql::Dialect::Sqlite);
        performAction();
        QCOMPARE(container->statements,
                 (QStringList{action, "/* /* */ exec p '*/ delete from T --' */ select 1"}));
    }

    void launchWithANulInTheKeyStartsNothing()
    {
        fill(QStringLiteral("L"), QStringLiteral("viewer {ID}"), QStringLiteral("ID"),
             QStringLiteral("10%1rm").arg(QChar(0)));
        performAction();
        QVERIFY(platform.starts.isEmpty());
        // value(0) gives an empty string when no box was shown, so the comparison fails in the
        // usual way instead of reading past the list.
        QCOMPARE(platform.boxTexts().value(0),
                 QStringLiteral("The command line holds a NUL character, which no program can be given. "
                                "Nothing was started.\r\nin QAVDetail.ctlAlertDetail.DoActionLaunch at line 110\r\n"
                                "Source: QAVDetail"));
    }

    void launchThatCannotStart()
    {
        fill(QStringLiteral("L"), QStringLiteral("/no/such/viewer {ID}"));
        // Makes the platform's start fail with this error. The attempt is recorded all the same,
        // which is why one start is expected below.
        platform.startFailure = qav::Error(53, QStringLiteral("File not found"), QStringLiteral("QAVDetail"));
        performAction();
        QCOMPARE(platform.starts.size(), 1);
        QCOMPARE(platform.starts[0].program, QStringLiteral("/no/such/viewer"));
        QCOMPARE(platform.starts[0].arguments, QStringList{"1001"});
        // Three boxes in order: the error with its place and source, the launch text with the
        // alert number and the full command line, and the general failure text.
        QCOMPARE(platform.boxTexts(),
                 (QStringList{"File not found\r\nin QAVDetail.ctlAlertDetail.DoActionLaunch at line 110\r\n"
                              "Source: QAVDetail",
                              "Error when performing Launch action for alert # 17\r\n\"/no/such/viewer 1001\"",
                              ActionError}));
        QCOMPARE(platform.boxes[1].icon, MessageIcon::Critical);
    }

    // TaskCentre -------------------------------------------------------

    void taskCentreQueuesWithItsVariables()
    {
        FakeTaskCentre taskCentre;
        // PARAM1_FROM_QAV has flags 3 and the others have the default 1, so both accepted values
        // are covered. OTHER has no matching field and must stay out of the log.
        taskCentre.variables = {{"ID_FROM_QAV"}, {"USER_FROM_QAV"}, {"PARAM1_FROM_QAV", 0, 3},
                                {"PARAM2_FROM_QAV"}, {"OTHER"}};
        // The fields are the alias, the task number and two parameters. The fifth one is not used,
        // whatever it holds.
        fill(QStringLiteral("T"), QStringLiteral("PROD;12;A;B;ignored {ID}"));
        item->setImisUser(QStringLiteral("CLERK"));
        performAction();
        QCOMPARE(container->aliasesAsked, QStringList{"PROD"});
        // The first client is created and released at once, before the one that logs on. After the
        // queue call the objects go in the reverse of the order in which they were obtained.
        QCOMPARE(taskCentre.log,
                 (QStringList{"create", "release client", "create", "logon 1 tc1.example robot", "open 12",
                              "set ID_FROM_QAV[0]=1001", "set USER_FROM_QAV[1]=CLERK", "set PARAM1_FROM_QAV[2]=A",
                              "set PARAM2_FROM_QAV[3]=B", "queue", "release variables", "release task",
                              "release session", "release client"}));
        QCOMPARE(platform.boxTexts(), QStringList{Queued});
    }

    void taskCentreVariableRules()
    {
        // Only an exact name, type 0 and flags 1 or 3 qualify; the search
        // runs from the last variable, so the last qualifying one wins; a
        // task without a variable is still queued.
        FakeTaskCentre taskCentre;
        // Entries 0 and 2 share a name, and 2 wins. Entry 1 fails on its letter case, entry 3 on
        // its type 1 and entry 4 on its flags 2.
        taskCentre.variables = {{"PARAM1_FROM_QAV"},         {"id_from_qav"},   {"PARAM1_FROM_QAV"},
                                {"PARAM2_FROM_QAV", 1, 1},   {"PARAM2_FROM_QAV", 0, 2}};
        // Blanks around the task number are accepted and " 12 " opens task 12, unlike blanks in
        // the alias, which make it unknown.
        fill(QStringLiteral("T"), QStringLiteral("PROD; 12 ;A"));
        performAction();
        QCOMPARE(taskCentre.variables[0].set, false);
        QCOMPARE(taskCentre.variables[1].set, false);
        QCOMPARE(taskCentre.variables[2].value, QStringLiteral("A"));
        QCOMPARE(taskCentre.variables[3].set, false);
        QCOMPARE(taskCentre.variables[4].set, false);
        QVERIFY(taskCentre.log.contains("queue"));
        QCOMPARE(platform.boxTexts(), QStringList{Queued});
    }

    void taskCentreStops_data()
    {
        QTest::addColumn<QString>("action");
        // Names the setting of the fake that the test spoils; empty leaves the fake as it is.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // The number rises with the progress of the action: 150 for the task number, 170 for the
        // alias, 200 for the logon, 210 for the task and 220 for its variables. It therefore shows
        // how far an action came before it stopped.
        const QString at = QStringLiteral("\r\nin QAVDetail.ctlAlertDetail.DoActionTaskCentre at line %1\r\nSource: %2");
        QTest::newRow("letters") << "PROD;twelve" << ""
                                 << "Unable to convert TaskID value \"twelve\" to a number." + at.arg(150).arg("DoActionTaskCentre");
        // 32767 is the largest value of a signed 16-bit integer. This stop comes as an overflow
        // error, so its source is QAVDetail and not DoActionTaskCentre as in the other rows.
        QTest::newRow("above 32767") << "PROD;40000" << "" << "Overflow" + at.arg(150).arg("QAVDetail");
        QTest::newRow("alias with a blank") << "PROD ;12" << ""
                                       << "Unknown TaskCentre server alias \"PROD \" in General Lookup/Validation "
                                          "Table QAV_TASKCENTRE_SERVERS" + at.arg(170).arg("DoActionTaskCentre");
        QTest::newRow("logon refused") << "PROD;12" << "password"
                                       << "Unable to establish TaskCentre session.  Check Server, User, Password params."
                                              + at.arg(200).arg("DoActionTaskCentre");
        QTest::newRow("no such task") << "PROD;13" << ""
                                      << "TaskID \"13\" does not exist or access denied." + at.arg(210).arg("DoActionTaskCentre");
        QTest::newRow("no variables") << "PROD;12" << "variables"
                                      << "Unable to access variables collection in TaskCentre API."
                                             + at.arg(220).arg("DoActionTaskCentre");
    }
    void taskCentreStops()
    {
        QFETCH(QString, action);
        QFETCH(QString, change);
        QFETCH(QString, message);
        // Created and adjusted before the click, since the item meets it only during the action.
        FakeTaskCentre taskCentre;
        if (change == u"password")
            taskCentre.acceptedPassword = QStringLiteral("other");
        if (change == u"variables")
            taskCentre.variablesAvailable = false;
        fill(QStringLiteral("T"), action);
        performAction();
        // Exactly two boxes, the reason and then the general text, so one stop is not reported
        // twice.
        QCOMPARE(platform.boxTexts(), (QStringList{message, ActionError}));
        QVERIFY(!taskCentre.log.contains("queue"));
        // Whatever was created is released, the newest first.
        QStringList releases = taskCentre.log.filter(QStringLiteral("release"));
        // A stop may come before there is a client, so an empty list is accepted here.
        if (!releases.isEmpty())
            QCOMPARE(releases.last(), QStringLiteral("release client"));
        // Entries are counted as whole strings, so every client that was created has to have its
        // release, however far the action came.
        QCOMPARE(taskCentre.log.count(QStringLiteral("create")), taskCentre.log.count(QStringLiteral("release client")));
    }

    void taskCentreNotInstalled()
    {
        // No FakeTaskCentre is made here, so no factory is registered by this test.
        fill(QStringLiteral("T"), QStringLiteral("PROD;12"));
        performAction();
        const QStringList texts = platform.boxTexts();
        QCOMPARE(texts.size(), 3);
        // Only the end of the first box is compared, which gives the place and source of the
        // failed check; the wording before it is left open.
        QVERIFY(texts[0].endsWith(
            QStringLiteral("\r\nin QAVDetail.ctlAlertDetail.TaskCentreInstalled at line 100\r\nSource: QAVDetail")));
        QCOMPARE(texts[1], QStringLiteral("Unable to invoke TaskCentre.  Is it installed on this workstation?\r\nin "
                                          "QAVDetail.ctlAlertDetail.DoActionTaskCentre at line 180\r\nSource: "
                                          "DoActionTaskCentre"));
        QCOMPARE(texts[2], ActionError);
    }

    void taskCentreWithoutTheLookup()
    {
        // The fake is present so that the missing lookup is the one thing that can fail. The empty
        // log at the end shows that no client was created before the alias was resolved.
        FakeTaskCentre taskCentre;
        auto *bare = new QWidget;
        item->setParent(bare);
        fill(QStringLiteral("T"), QStringLiteral("PROD;12"));
        performAction();
        QCOMPARE(platform.boxTexts().size(), 2);
        QVERIFY(platform.boxTexts()[0].startsWith(QStringLiteral("Object doesn't support this property or method")));
        QVERIFY(taskCentre.log.isEmpty());
        delete bare;
    }

    // Automation ---------------------------------------------------------

    // An alert with every automation flag set and an SQL action.
    static AlertOutput fullyAutomated()
    {
        AlertOutput record;
        record.sKeyword = QStringLiteral("k");
        record.sDescription = QStringLiteral("d");
        record.sClipboardText = QStringLiteral("copy me");
        record.sActionText = QStringLiteral("exec p");
        record.sActionType = QStringLiteral("SQL");
        // Tests switch single steps off by clearing flags in their own copy of the record, while
        // the texts stay filled in.
        record.bAutoClipboard = record.bAutoPopup = record.bAutoAction = record.bPlaySound = true;
        return record;
    }

    void automationOrder()
    {
        AlertOutput record = fullyAutomated();
        item->SetAll(record);
        item->PerformAutomation();
        // The whole sequence: clear and fill the clipboard, show the details, run the action with
        // its success box, then play the sound. The destruction tests below rely on this order.
        QCOMPARE(platform.events, (QStringList{"clipboard:clear", "clipboard:copy me", "box:k", "box:Action launched",
                                               "beep"}));
        QCOMPARE(container->statements, QStringList{"exec p"});

        // The events pile up in the platform, so it is emptied before the second run. With three
        // flags cleared, the clipboard and action texts still present must have no effect.
        platform = RecordingPlatform();
        record.bAutoClipboard = record.bAutoPopup = record.bAutoAction = false;
        item->SetAll(record);
        item->PerformAutomation();
        QCOMPARE(platform.events, QStringList{"beep"});
    }

    void copyShowsTheTextColourWhileItRuns()
    {
        item->setClipboardText(QStringLiteral("x"));
        QColor during;
        // The hook runs inside the pause that the copy makes, the only moment at which the changed
        // colour can be seen; by the time the click returns it has been put back.
        platform.duringPause = [&] { during = item->palette().color(item->backgroundRole()); };
        QTest::mouseClick(item->findChild<QWidget *>(QStringLiteral("cmdClip")), Qt::MiddleButton);
        QCOMPARE(during, qav::systemColour(qav::SystemColour::WindowText));
        QCOMPARE(item->palette().color(item->backgroundRole()), qav::systemColour(qav::SystemColour::WindowBackground));
        QCOMPARE(platform.clipboard, QStringLiteral("x"));
    }

    // Destroyed while waiting -----------------------------------------------

    void destroyedInsideAWait_data()
    {
        QTest::addColumn<QString>("wait");
        // The details box comes before the action and the sound, and the clipboard pause before
        // all three, so in both rows neither of the last two may follow.
        QTest::newRow("details box") << "box";
        QTest::newRow("clipboard pause") << "pause";
    }
    void destroyedInsideAWait()
    {
        QFETCH(QString, wait);
        item->SetAll(fullyAutomated());
        // Turns null when the item is destroyed, which the plain pointer does not do.
        QPointer<ctlAlertDetail> watched(item);
        // Runs while PerformAutomation() of the very item is still on the stack. After the wait
        // that method has to notice that the item is gone and return without touching its members.
        const auto destroy = [this] { container.reset(); };
        if (wait == u"box")
            platform.duringMessageBox = destroy;
        else
            platform.duringPause = destroy;
        item->PerformAutomation();
        QVERIFY(watched.isNull());
        QVERIFY(!platform.events.contains(QStringLiteral("beep")));
        QVERIFY(!platform.events.contains(QStringLiteral("box:Action launched")));
    }

    // A TaskCentre action whose item goes in one of its waits ends there: the
    // client's objects are still released, the newest first, and nothing more
    // is shown or paused for the item that is gone.
    void taskCentreDestroyedInsideAWait_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<int>("destroyingPause"); // 0: the box of a stop
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("pauses");
        // The part of the log that all rows share: the short-lived first client, then the one that
        // logs on.
        const QStringList logon{"create", "release client", "create", "logon 1 tc1.example robot"};
        const QStringList queued{"open 12", "set ID_FROM_QAV[0]=1001", "queue", "release variables", "release task",
                                 "release session", "release client"};
        // Task 13 is refused, so the only wait is the box of the stop, and the session and client
        // are all there is to release.
        QTest::newRow("stop box") << "13" << 0 << logon + QStringList{"open 13", "release session", "release client"} << 0;
        // The log is the same as for the last row, because the client's objects are released
        // whether the item goes in the first pause or the second. Only the number of pauses
        // differs.
        QTest::newRow("pause after the queue") << "12" << 1 << logon + queued << 1;
        QTest::newRow("last pause") << "12" << 2 << logon + queued << 2;
    }
    void taskCentreDestroyedInsideAWait()
    {
        QFETCH(QString, task);
        QFETCH(int, destroyingPause);
        QFETCH(QStringList, log);
        QFETCH(int, pauses);
        FakeTaskCentre taskCentre;
        taskCentre.variables = {{"ID_FROM_QAV"}};
        AlertOutput record;
        record.sEventType = QStringLiteral("ID");
        record.sKeyValue = QStringLiteral("1001");
        record.sActionType = QStringLiteral("TaskCentre");
        record.sActionText = QStringLiteral("PROD;") + task;
        record.bAutoAction = true;
        item->SetAll(record);
        QPointer<ctlAlertDetail> watched(item);
        int paused = 0;
        if (destroyingPause == 0)
            platform.duringMessageBox = [this] { container.reset(); };
        platform.duringPause = [&] {
            // Counted up before the comparison, so the first pause is 1. With 0 no pause matches,
            // and the hook merely counts.
            if (++paused == destroyingPause)
                container.reset();
        };
        item->PerformAutomation();
        QVERIFY(watched.isNull());
        QCOMPARE(taskCentre.log, log);
        QCOMPARE(paused, pauses);
        // An item lost in a pause shows no success box. One lost in the box of the stop shows that
        // box but not the general failure text that would otherwise follow.
        QCOMPARE(platform.boxes.size(), destroyingPause == 0 ? 1 : 0);
    }
};

// Supplies main() with the application object that the widgets need. The include after it brings
// in the generated meta-object code, needed here because the Q_OBJECT classes are defined in this
// source and not in a header.
QTEST_MAIN(tst_item_actions)
#include "tst_item_actions.moc"
