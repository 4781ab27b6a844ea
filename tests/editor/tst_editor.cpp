/*
 * Drives the rule editor, the alert panel and the two kinds of text box through real key events
 * and pastes, and compares focus, caret, text and layout with fixed expectations. The tab order is
 * tested twice: as a bare calculation on index lists, then with Tab and Shift+Tab in a shown
 * window. Tests with several cases read their rows by column name from the matching data slot.
 * Controls and boxes are built anew for each row, so no row depends on the one before.
 */
#include "editor/TextBox.h"
#include "editor/ctlEditQAV.h"
#include "hosting/TabKeys.h"
#include "panel/ctlQAV.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <type_traits>

using namespace qav;

namespace {

// A hosted control in a window of its own that has the keyboard, as a host
// shows it.
template <typename Control>
struct Shown
{
    // Must stay declared before the control, whose initializer takes its address. As the parent,
    // the window also deletes the control, so nobody else may.
    QWidget window;
    Control *control = new Control(&window);

    Shown()
    {
        window.resize(control->size());
        window.show();
        window.activateWindow();
    }

    template <typename Child>
    Child *child(const char *name) const
    {
        // The extra "template" is needed because the type of control depends on the template
        // parameter. A wrong name or type ends the run here, so callers use the result without a
        // null check.
        auto *found = control->template findChild<Child *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }
    // Asks the window and not the application, so the answer holds even if the desktop never makes
    // this window the active one.
    QWidget *focus() const { return window.focusWidget(); }
};

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is no test
// itself: it fills the table for the slot of the same name.
class tst_Editor : public QObject
{
    Q_OBJECT

private slots:
    void tabTarget_data();
    void tabTarget();
    void surface_data();
    void surface();
    void caretAfterLastCharacter();
    void disabledTextBoxSkipped();
    void panelWithoutRefreshButton();
    void typingLimit_data();
    void typingLimit();
    void typedLineBreaks();
    void longRunWrapsAnywhere_data();
    void longRunWrapsAnywhere();
};

void tst_Editor::tabTarget_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("eligible");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("expected"); // -1: nothing happens

    // These are the tab indexes of the editor's text boxes as listed in surface_data: name 1,
    // description 2, criteria 6, rule group 20.
    const QList<int> editor{1, 2, 6, 20};
    QTest::newRow("forward") << 2 << editor << 0 << 6;
    QTest::newRow("wraps from the last") << 20 << editor << 0 << 1;
    QTest::newRow("backward") << 6 << editor << 1 << 2;
    QTest::newRow("wraps from the first") << 1 << editor << 1 << 20;
    QTest::newRow("from a button between") << 10 << editor << 0 << 20;
    QTest::newRow("back from a button between") << 10 << editor << 1 << 6;
    // Wrapping is expected only from an index that is itself eligible: back from 1 gives 20, but
    // back from 0 finds nothing lower and gives no target.
    QTest::newRow("back from before the first") << 0 << editor << 1 << -1;
    QTest::newRow("on from beyond the last") << 25 << editor << 0 << -1;
    // Among the shift values tested, only exactly 1 goes backward; 3 includes that bit and still
    // goes forward.
    QTest::newRow("ctrl goes forward") << 2 << editor << 2 << 6;
    QTest::newRow("shift and ctrl go forward") << 2 << editor << 3 << 6;
    QTest::newRow("panel: stays on Refresh") << 0 << QList<int>{0} << 0 << 0;
    QTest::newRow("panel: back to Refresh") << 7 << QList<int>{0} << 1 << 0;
    QTest::newRow("panel: nothing ahead") << 7 << QList<int>{0} << 0 << -1;
    QTest::newRow("none eligible") << 0 << QList<int>{} << 0 << -1;
    QTest::newRow("none eligible, back") << 3 << QList<int>{} << 1 << -1;
}

void tst_Editor::tabTarget()
{
    QFETCH(int, current);
    QFETCH(QList<int>, eligible);
    QFETCH(int, shift);
    QFETCH(int, expected);
    // The column is an int because QFETCH needs the exact column type; the narrowing happens here.
    // An empty result becomes -1, which no row uses as an eligible index.
    const std::optional<int> target = tabkeys::target(current, eligible, qint16(shift));
    QCOMPARE(target.value_or(-1), expected);
}

void tst_Editor::surface_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // pixels: twips / 15
    QTest::addColumn<int>("tabIndex");
    QTest::addColumn<int>("maxLength");

    // The last column counts only for the two text box classes; for other children its 0 is never
    // compared.
    QTest::newRow("grid") << "grdQAVResults" << QRect(4, 4, 413, 297) << 0 << 0;
    QTest::newRow("name") << "txtName" << QRect(508, 36, 177, 21) << 1 << 20;
    QTest::newRow("description") << "txtDescription" << QRect(508, 64, 177, 45) << 2 << 255;
    QTest::newRow("enable") << "OptEnabled(1)" << QRect(508, 120, 57, 13) << 3 << 0;
    QTest::newRow("disable") << "OptEnabled(2)" << QRect(572, 120, 61, 13) << 4 << 0;
    QTest::newRow("type") << "ComType" << QRect(508, 144, 129, 21) << 5 << 0;
    QTest::newRow("criteria") << "txtCriteria" << QRect(508, 176, 177, 97) << 6 << 3072;
    QTest::newRow("rule group") << "txtRuleGroup" << QRect(508, 280, 153, 21) << 20 << 20;
    QTest::newRow("save") << "cmdSave" << QRect(456, 308, 53, 25) << 7 << 0;
    QTest::newRow("cancel") << "cmdCancel" << QRect(636, 308, 53, 25) << 10 << 0;
}

void tst_Editor::surface()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, tabIndex);
    QFETCH(int, maxLength);
    // Never shown, so the sizes and positions compared are those the constructor leaves, without
    // any window system influence.
    ctlEditQAV editor;
    QCOMPARE(editor.size(), QSize(698, 343));
    auto *child = editor.findChild<QWidget *>(name);
    QVERIFY(child);
    QCOMPARE(child->geometry(), geometry);
    QCOMPARE(tabkeys::tabIndex(child), tabIndex);
    if (auto *line = qobject_cast<LineTextBox *>(child))
        QCOMPARE(line->maxLength(), maxLength);
    if (auto *box = qobject_cast<MultiLineTextBox *>(child))
        QCOMPARE(box->maxLength(), maxLength);
}

void tst_Editor::caretAfterLastCharacter()
{
    Shown<ctlEditQAV> shown;
    auto *name = shown.child<QLineEdit>("txtName");
    auto *description = shown.child<MultiLineTextBox>("txtDescription");
    name->setText(QStringLiteral("abcdef"));
    // setText leaves the caret at the end, so without this move the final check for position 6
    // would pass even if focusing did nothing.
    name->setCursorPosition(2);
    description->setText(QStringLiteral("first line\r\nsecond line"));

    // Cancel has tab index 10, so going back must reach criteria (6), then description (2), then
    // name (1).
    shown.child<QPushButton>("cmdCancel")->setFocus();
    QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(shown.focus(), shown.child<QWidget>("txtCriteria"));
    QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(shown.focus(), description);
    // Measured in the document, where a line break is one position: 10 + 1 + 11 = 22. The box's
    // text() would count 23 because it keeps \r\n.
    QCOMPARE(description->textCursor().position(), description->toPlainText().size());
    QVERIFY(!description->textCursor().hasSelection());
    QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(shown.focus(), name);
    QCOMPARE(name->cursorPosition(), 6);
    QVERIFY(!name->hasSelectedText()); // not the whole line selected
}

void tst_Editor::disabledTextBoxSkipped()
{
    Shown<ctlEditQAV> shown;
    auto *criteria = shown.child<QWidget>("txtCriteria");
    // With index 6 out of the list, Tab from 2 must reach 20, and Shift+Tab from 20 must return to
    // 2.
    criteria->setEnabled(false);
    shown.child<QWidget>("txtDescription")->setFocus();
    QTest::keyClick(shown.focus(), Qt::Key_Tab);
    QCOMPARE(shown.focus(), shown.child<QWidget>("txtRuleGroup"));
    QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(shown.focus(), shown.child<QWidget>("txtDescription"));
}

void tst_Editor::panelWithoutRefreshButton()
{
    Shown<ctlQAV> shown;
    auto *refresh = shown.child<QPushButton>("cmdRefresh");
    auto *other = shown.child<QWidget>("detDetail(1)");
    other->setFocusPolicy(Qt::StrongFocus);
    // The unary plus turns each lambda into a plain function pointer; two lambdas have different
    // types and could not share one list otherwise.
    for (auto disable : {+[](QWidget *w) { w->setEnabled(false); }, +[](QWidget *w) { w->hide(); }}) {
        disable(refresh);
        other->setFocus();
        QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(shown.focus(), other);
        QTest::keyClick(shown.focus(), Qt::Key_Tab);
        QCOMPARE(shown.focus(), other);
        // Both states are restored after each pass, so that the hidden case is not passed merely
        // because the button is still disabled.
        refresh->setEnabled(true);
        refresh->show();
    }
    // The counter-check: once the button is usable again, the same key does move, so the focus
    // stayed put above because of the button's state.
    QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(shown.focus(), refresh);
}

namespace {

// Puts a stored text into a box of the limit 5, selects from..to, then types
// (a backspace as '\b') and pastes; the box's text after.
template <typename Box>
QString edited(const QString &stored, int from, int to, const QString &typed, const QString &pasted)
{
    Box box;
    // Set before the text, so that a stored text of more than 5 characters meets a limit already
    // in force.
    box.setMaxLength(5);
    box.setText(stored);
    if constexpr (std::is_same_v<Box, LineTextBox>) {
        // Takes a length, not an end: 1..3 becomes start 1, length 2. Equal ends just place the
        // caret, which the paste into the middle relies on.
        box.setSelection(from, to - from);
    } else {
        // textCursor() returns a copy, so the selection takes effect only when it is handed back
        // with setTextCursor.
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
    }
    for (const QChar c : typed) {
        if (c == u'\b')
            QTest::keyClick(&box, Qt::Key_Backspace);
        else
            QTest::keyClicks(&box, QString(c));
    }
    // Pasting comes after all typing and overwrites the system clipboard, which is not restored.
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        box.paste();
    }
    return box.text();
}

} // namespace

void tst_Editor::typingLimit_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");

    const QString stored = QStringLiteral("stored text longer than the limit");
    const int end = int(stored.size());
    QTest::newRow("typing stops at the limit") << "abc" << 3 << 3 << "defg" << "" << "abcde";
    // The selected characters count as room: x replaces "bc" to give "axde", y fills it to 5
    // characters, and z is refused.
    QTest::newRow("typing in place of a selection") << "abcde" << 1 << 3 << "xyz" << "" << "axyde";
    QTest::newRow("a paste keeps what fits") << "" << 0 << 0 << "" << "0123456789" << "01234";
    // Three characters leave room for two, so "01" goes in at the caret and "23" is dropped.
    QTest::newRow("a paste into the middle") << "abc" << 1 << 1 << "" << "0123" << "a01bc";
    QTest::newRow("a stored text past the limit stays whole") << stored << end << end << "" << "" << stored;
    QTest::newRow("nothing typed onto it") << stored << end << end << "xy" << "z" << stored;
    QTest::newRow("it can be shortened") << stored << end << end << "\b\b" << "" << stored.chopped(2);
    // The stored text has 33 characters; after the backspace 32 remain, still far above 5, so the
    // x is refused.
    QTest::newRow("a shortened one takes nothing more") << stored << end << end << "\bx" << "" << stored.chopped(1);
}

// The limit holds for what the user types or pastes, in both kinds of box.
void tst_Editor::typingLimit()
{
    QFETCH(QString, stored);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    // A failed comparison leaves the function at once, so the multi-line box is then not checked
    // for that row.
    QCOMPARE(edited<LineTextBox>(stored, from, to, typed, pasted), expected);
    QCOMPARE(edited<MultiLineTextBox>(stored, from, to, typed, pasted), expected);
}

// Typed line breaks follow the text's own; a text put in comes back exactly.
void tst_Editor::typedLineBreaks()
{
    MultiLineTextBox box;
    box.setText(QStringLiteral("a\nb"));
    QCOMPARE(box.text(), QStringLiteral("a\nb"));
    box.moveCursor(QTextCursor::End);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.text(), QStringLiteral("a\nb\n"));
    // The same box changes from \n to \r\n here, so the break style must be taken anew from each
    // text put in.
    box.setText(QStringLiteral("x\r\ny"));
    QCOMPARE(box.text(), QStringLiteral("x\r\ny"));
    box.moveCursor(QTextCursor::End);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.text(), QStringLiteral("x\r\ny\r\n"));
}

void tst_Editor::longRunWrapsAnywhere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("anywhere");

    QString words;
    // Adds whole 54-character pieces, 93 of them, giving 5022 characters. Each ends in a blank, so
    // the run of x below stands alone between break points.
    while (words.size() < 5000)
        words += QStringLiteral("select ID from Name where LAST_NAME like 'Smith%' and ");
    QTest::newRow("ordinary words") << words << false;
    // Together the rows fix the threshold only loosely: a run of 400 must count as ordinary and
    // one of 2000 as long.
    QTest::newRow("short runs between line breaks") << QString(400, u'x') + u'\n' + QString(400, u'y') << false;
    QTest::newRow("a long run without a break point") << words + QString(2000, u'x') + words << true;
    QTest::newRow("a long run alone") << QString(100000, u'x') << true;
}

// Word wrapping lays a run without break points out again from every line,
// so a box with a long run wraps anywhere (which looks the same for the run);
// ordinary texts keep their word wrapping, also after such a run.
void tst_Editor::longRunWrapsAnywhere()
{
    QFETCH(QString, text);
    QFETCH(bool, anywhere);
    MultiLineTextBox box;
    // The second pass first puts in a long run, so ordinary text must switch the box back to word
    // wrapping instead of just finding it there.
    for (const QString &before : {QString(), QString(100000, u'z')}) {
        box.setText(before);
        box.setText(text);
        QCOMPARE(box.wordWrapMode(),
                 anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(box.text(), text);
    }
}

// Supplies main with the application object that widgets need. The generated moc file is included
// after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_Editor)
#include "tst_editor.moc"
