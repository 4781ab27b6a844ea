// The editor on a database: what loading and saving a rule does to the stored
// row, and how far the grid's rows reach.

#include "editor/ctlEditQAV.h"
#include "hosting/LibraryState.h"
#include "support/AdministratorSession.h"
#include "support/RecordingPlatform.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using qav::test::RecordingPlatform;
using qav::test::TestDatabase;

namespace {

// A rule's texts as a literal for a fixture statement.
QString literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A database whose host change has been acknowledged, so that the start-up
// shows nothing of its own.
struct RuleDatabase : TestDatabase
{
    RuleDatabase()
    {
        run(QStringLiteral("insert into System_Params values ('System_Control.Version', '20.2.66'), "
                           "('System_Control.Checksum', 'C-1'), ('ZOLT.QAV.Imis_Version', '20.2.66'), "
                           "('ZOLT.QAV.Imis_Checksum', 'C-1'), ('ZOLT.QAV.Version', '2.01.020')"));
    }
};

// An editor started for the iMIS user "sa", who needs no access keyword.
struct Editor
{
    qav::ctlEditQAV control;

    explicit Editor(const TestDatabase &database)
    {
        qav::test::answerAsAdministrator(control, database.server());
        control.XtenderInit();
    }

    void click(const char *button) { control.findChild<QAbstractButton *>(QLatin1String(button))->click(); }
    QVariant grid(const char *property) const
    {
        return control.findChild<QWidget *>(QStringLiteral("grdQAVResults"))->property(property);
    }
};

const QStringList Columns{"SEQN", "CRITERIA", "ENABLED", "DESCRIPTION", "ALERT_TYPE", "ALERT_ID", "RuleGroup"};

// The one stored rule, each value with its storage type and its bytes.
QStringList storedRule(const TestDatabase &database)
{
    QStringList columns;
    for (const QString &column : Columns)
        columns << QStringLiteral("typeof(%1) || ':' || coalesce(hex(%1), 'NULL')").arg(column);
    const QList<qav::SqlResult> results = database.run(QStringLiteral("select ") + columns.join(QStringLiteral(", "))
                                                       + QStringLiteral(" from tqav_AlertDefinitions"));
    QStringList values;
    for (const qav::SqlValue &value : results.value(0).rows.value(0))
        values << value.toDisplayText();
    return values;
}

// The report of a NULL that the grid (PopulateGrid) or the form (PopulateData)
// cannot show, at the line of its cell or field.
QString nullReport(const char *procedure, int line)
{
    return QStringLiteral("Invalid use of Null\r\nin QAV.ctlEditQAV.%1 at line %2\r\nSource: QAV")
        .arg(QLatin1String(procedure))
        .arg(line);
}

// Stores one rule (`values`: SQL expressions for the columns after SEQN),
// starts an editor and loads the rule, which shows `loadReports`, and saves
// it without touching the form: the save shows nothing but the grid's
// reports again, and the stored row stays the same, type and bytes.
void saveUntouched(RecordingPlatform &platform, const QStringList &values, const QStringList &loadReports)
{
    RuleDatabase database;
    database.run(QStringLiteral("insert into tqav_AlertDefinitions (%1) values (%2)")
                     .arg(Columns.mid(1).join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    const QStringList before = storedRule(database);
    QCOMPARE(before.size(), Columns.size());

    Editor editor(database);
    editor.click("cmdCancel"); // loads the grid's current row, the one rule
    QCOMPARE(platform.boxTexts(), loadReports);
    platform.boxes.clear();
    editor.click("cmdSave");
    QCOMPARE(platform.boxTexts(), loadReports.filter(QStringLiteral("PopulateGrid")));
    const QStringList after = storedRule(database);
    QCOMPARE(after.size(), Columns.size());
    for (qsizetype c = 0; c < Columns.size(); ++c) {
        QVERIFY2(after[c] == before[c], qPrintable(QStringLiteral("%1 changed: %2... (%3) became %4... (%5)")
                                                       .arg(Columns[c], before[c].left(40))
                                                       .arg(before[c].size())
                                                       .arg(after[c].left(40))
                                                       .arg(after[c].size())));
    }
}

} // namespace

class tst_EditorRules : public QObject
{
    Q_OBJECT

    RecordingPlatform platform;

private slots:
    void init()
    {
        platform = RecordingPlatform();
        qav::LibraryState::current().setPlatform(&platform);
    }
    void cleanup() { qav::LibraryState::current().setPlatform(nullptr); }

    void saveKeepsLoadedRule_data();
    void saveKeepsLoadedRule();
    void saveKeepsWhatTheFormCannotShow_data();
    void saveKeepsWhatTheFormCannotShow();
    void saveWritesWhatTheUserChanged();
    void saveAndDeleteTouchOnlyTheLoadedRule();
    void gridEndsAtRowCounter_data();
    void gridEndsAtRowCounter();
    void gridShownFromItsFirstCell_data();
    void gridShownFromItsFirstCell();
};

void tst_EditorRules::saveKeepsLoadedRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<int>("enabled");

    const QString criteria = QStringLiteral("select 1 as KEYWORD");
    QTest::newRow("name and group past the typing limit")
        << "WEB-PORTAL-MEMBERS-AREA" << "MEMBER-SELF-SERVICE-PORTAL" << "SQL" << "d" << criteria << 1;
    QTest::newRow("type past the type column")
        << "n" << "" << "SQLSilent-for-the-web-portal-members" << "" << criteria << 0;
    QTest::newRow("description and criteria past the typing limit")
        << "n" << "" << "SQL" << QString(300, u'd') << QStringLiteral("select 'x' as KEYWORD --").leftJustified(5000, u'-')
        << 1;
    QTest::newRow("every text past the boxes' own limits")
        << QString(40000, u'n') << QString(40000, u'g') << QString(40000, u't') << QString(40000, u'd')
        << QString(40000, u'c') << 1;
    QTest::newRow("quotes, blanks, line breaks, tabs, other scripts")
        << QStringLiteral(" O'Hara\t ") << QStringLiteral("grp\r\nnext") << QStringLiteral("SQL ")
        << QStringLiteral("line one\nline two\r\nthree  ") << QStringLiteral("  select 'Zoë ✓ 😀' as KEYWORD\r\n")
        << 0;
}

// Loading a rule never changes it: saved unchanged, the stored row is the
// same, byte for byte.
void tst_EditorRules::saveKeepsLoadedRule()
{
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(QString, type);
    QFETCH(QString, description);
    QFETCH(QString, criteria);
    QFETCH(int, enabled);

    saveUntouched(platform,
                  {literal(criteria), QString::number(enabled), literal(description), literal(type), literal(name),
                   literal(group)},
                  {});
}

void tst_EditorRules::saveKeepsWhatTheFormCannotShow_data()
{
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("loadReports");

    const QStringList none;
    QTest::newRow("ENABLED 2") << "2" << "'d'" << "'SQL'" << "''" << none;
    QTest::newRow("ENABLED -1") << "-1" << "'d'" << "'SQL'" << "''" << none;
    QTest::newRow("ENABLED a decimal") << "0.5" << "'d'" << "'SQL'" << "''" << none;
    QTest::newRow("ENABLED NULL") << "null" << "'d'" << "'SQL'" << "''" << none;
    QTest::newRow("NULL description") << "1" << "null" << "'SQL'" << "''"
        << QStringList{nullReport("PopulateGrid", 200), nullReport("PopulateData", 190)};
    QTest::newRow("NULL type") << "0" << "'d'" << "null" << "''" << QStringList{nullReport("PopulateData", 200)};
    QTest::newRow("NULL rule group") << "1" << "'d'" << "'SQL'" << "null"
        << QStringList{nullReport("PopulateGrid", 220), nullReport("PopulateData", 220)};
    // No statement can carry a NUL: such a text can be saved only untouched.
    QTest::newRow("texts holding NUL") << "1" << "'a' || char(0) || 'b'" << "'SQL' || char(0)" << "char(0) || 'g'"
        << none;
    QTest::newRow("every NULL a rule can be saved with") << "null" << "null" << "null" << "null"
        << QStringList{nullReport("PopulateGrid", 200), nullReport("PopulateGrid", 220),
                       nullReport("PopulateData", 190), nullReport("PopulateData", 200), nullReport("PopulateData", 220)};
}

// Values that the form shows otherwise than stored (NULL as an empty text, an
// ENABLED other than 0 and 1 as one of the two boxes) are not rewritten by a
// save that did not touch them.
void tst_EditorRules::saveKeepsWhatTheFormCannotShow()
{
    QFETCH(QString, enabled);
    QFETCH(QString, description);
    QFETCH(QString, type);
    QFETCH(QString, group);
    QFETCH(QStringList, loadReports);

    saveUntouched(platform, {literal("select 1 as KEYWORD"), enabled, description, type, literal("n"), group},
                  loadReports);
}

// What the user changes is saved as the form shows it, also after an earlier
// save of the same rule.
void tst_EditorRules::saveWritesWhatTheUserChanged()
{
    RuleDatabase database;
    database.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, DESCRIPTION, ALERT_TYPE, "
                                "ALERT_ID, RuleGroup) values ('select 1 as KEYWORD', 2, null, 'SQL', 'n', '')"));
    auto stored = [&] {
        const QList<qav::SqlValue> row = database.run(QStringLiteral("select typeof(ENABLED) || ' ' || ENABLED, "
                                                                     "quote(DESCRIPTION) from tqav_AlertDefinitions"))
                                             .value(0)
                                             .rows.value(0);
        return QStringList{row.value(0).toDisplayText(), row.value(1).toDisplayText()};
    };
    Editor editor(database);
    editor.click("cmdCancel");
    platform.boxes.clear();
    auto *description = editor.control.findChild<QPlainTextEdit *>(QStringLiteral("txtDescription"));

    editor.click("OptEnabled(2)");
    editor.click("cmdSave");
    QCOMPARE(stored(), (QStringList{"integer 0", "NULL"}));

    editor.click("OptEnabled(1)");
    QTest::keyClicks(description, QStringLiteral("x"));
    editor.click("cmdSave");
    QCOMPARE(stored(), (QStringList{"integer 1", "'x'"}));

    // The description back to the empty text it showed at the load: after
    // the save before, that is a change too.
    editor.click("OptEnabled(2)");
    QTest::keyClick(description, Qt::Key_Backspace);
    editor.click("cmdSave");
    QCOMPARE(stored(), (QStringList{"integer 0", "''"}));
    // The grid rebuilt after the first save could not show the NULL.
    QCOMPARE(platform.boxTexts(), QStringList{nullReport("PopulateGrid", 200)});
}

// Save and Delete name the rule that was loaded, by its number, whatever the
// sequence label shows: the label is a child that anyone can find by name.
void tst_EditorRules::saveAndDeleteTouchOnlyTheLoadedRule()
{
    RuleDatabase database;
    database.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ALERT_ID) values "
                                "('select 1 as KEYWORD', 'one'), ('select 2 as KEYWORD', 'two')"));
    auto names = [&] {
        QStringList stored;
        for (const QList<qav::SqlValue> &row :
             database.run(QStringLiteral("select ALERT_ID from tqav_AlertDefinitions order by SEQN")).value(0).rows)
            stored << row.value(0).toDisplayText();
        return stored;
    };
    Editor editor(database);
    editor.click("cmdCancel"); // loads the last row: rule 2
    auto *label = editor.control.findChild<QLabel *>(QStringLiteral("lblSeqn"));
    QCOMPARE(label->text(), QStringLiteral("2"));

    label->setText(QStringLiteral("1 or 1 = 1"));
    QTest::keyClicks(editor.control.findChild<QWidget *>(QStringLiteral("txtName")), QStringLiteral("!"));
    editor.click("cmdSave");
    QCOMPARE(names(), (QStringList{"one", "two!"}));

    editor.click("cmdCancel");
    label->setText(QStringLiteral("1 or 1 = 1"));
    platform.answers.enqueue(qav::MessageAnswer::Yes);
    editor.click("cmdDelete");
    QCOMPARE(platform.boxTexts(), QStringList{"Are you sure you want to delete Alert SEQN 2?"});
    QCOMPARE(names(), QStringList{"one"});
}

void tst_EditorRules::gridEndsAtRowCounter_data()
{
    QTest::addColumn<int>("rules");
    QTest::addColumn<QStringList>("reports");

    QTest::newRow("as many rules as the counter counts") << 32766 << QStringList();
    const QStringList overflow{QStringLiteral("Overflow\r\nin QAV.ctlEditQAV.PopulateGrid at line 160\r\nSource: QAV")};
    QTest::newRow("one rule more") << 32767 << overflow;
    QTest::newRow("many more") << 40000 << overflow;
}

// The 16-bit row counter gives the grid at most 32,766 rule rows; the rule
// past them is reported once and ends the filling.
void tst_EditorRules::gridEndsAtRowCounter()
{
    QFETCH(int, rules);
    QFETCH(QStringList, reports);

    RuleDatabase database;
    database.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, DESCRIPTION, ALERT_TYPE, "
                                "ALERT_ID, RuleGroup) "
                                "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                "select 'select ' || i, 1, 'rule ' || i, 'SQL', 'r' || i, '' from n")
                     .arg(rules));
    Editor editor(database);

    QCOMPARE(platform.boxTexts(), reports);
    for (const RecordingPlatform::Box &box : platform.boxes) {
        QCOMPARE(box.title, QStringLiteral("Velquor for iMIS"));
        QCOMPARE(box.icon, qav::MessageIcon::None);
        QCOMPARE(box.buttons, qav::MessageButtons::Ok);
    }
    QCOMPARE(editor.grid("Rows").toInt(), 32767);
    QCOMPARE(editor.grid("Row").toInt(), 32766); // the last filled row
    const QVariantList matrix = editor.grid("TextMatrix").toList();
    QCOMPARE(matrix.last().toStringList(),
             (QStringList{"", "32766", "r32766", "rule 32766", "", ""}));

    // The last filled row is the one a Cancel loads.
    editor.click("cmdCancel");
    QCOMPARE(editor.control.findChild<QLabel *>(QStringLiteral("lblSeqn"))->text(), QStringLiteral("32766"));
}

void tst_EditorRules::gridShownFromItsFirstCell_data()
{
    QTest::addColumn<bool>("shownFirst"); // the window shown before the start-up, or after it as a host does
    QTest::newRow("started, then shown") << false;
    QTest::newRow("shown, then started") << true;
}

// Wider and longer than its place, the grid opens on its first row and
// column: the filling leaves the last row's last cell current, and the grid
// does not scroll to it, neither when the editor first shows nor after a save
// fills it again. A click on a row loads it and still shows the SEQN column.
void tst_EditorRules::gridShownFromItsFirstCell()
{
    QFETCH(bool, shownFirst);
    RuleDatabase database;
    database.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, DESCRIPTION, ALERT_TYPE, "
                                "ALERT_ID, RuleGroup) "
                                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40) "
                                "select 'select ' || i, 1, 'a rule whose description is long ' || i, 'SQL', "
                                "'Balance' || i, 'web' from n"));
    QWidget window;
    qav::ctlEditQAV *control = new qav::ctlEditQAV(&window);
    window.resize(control->size());
    qav::test::answerAsAdministrator(*control, database.server());
    if (shownFirst)
        window.show();
    control->XtenderInit();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *grid = control->findChild<QTableView *>(QStringLiteral("grdQAVResults"));
    QVERIFY(grid->horizontalScrollBar()->maximum() > 0 && grid->verticalScrollBar()->maximum() > 0);
    const auto showsFirstCell = [grid] {
        const QRect seqn = grid->visualRect(grid->model()->index(0, 0));
        return grid->horizontalScrollBar()->value() == 0 && grid->verticalScrollBar()->value() == 0
               && seqn.left() == 0 && grid->horizontalHeader()->sectionViewportPosition(0) == 0;
    };
    QTest::qWait(50); // a scroll to the current cell on show would be queued
    QVERIFY(showsFirstCell());
    QCOMPARE(grid->property("Row").toInt(), 40); // still the last row, as the filling left it

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
    QCOMPARE(control->findChild<QLabel *>(QStringLiteral("lblSeqn"))->text(), QStringLiteral("2"));
    QVERIFY(showsFirstCell());
    QVERIFY(platform.boxes.isEmpty());

    control->findChild<QAbstractButton *>(QStringLiteral("cmdSave"))->click();
    QVERIFY2(platform.boxes.isEmpty(), qPrintable(platform.boxTexts().join(u'|')));
    QTest::qWait(50);
    QVERIFY(showsFirstCell());
}

QTEST_MAIN(tst_EditorRules)
#include "tst_editor_rules.moc"
