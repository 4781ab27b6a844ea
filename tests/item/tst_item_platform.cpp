#include "item/QtPlatform.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using qav::MessageAnswer;
using qav::MessageButtons;
using qav::MessageIcon;

// The test tables store their columns by meta-type. These macros must stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(MessageIcon)
Q_DECLARE_METATYPE(MessageButtons)
Q_DECLARE_METATYPE(MessageAnswer)

namespace {

// Runs `act` on the modal box or pop-up menu once it is open. Should it never
// open, or `act` not close it, a watchdog closes whatever is open so that the
// waiting call returns and the test fails instead of hanging.
// Each poll schedules the next one with its own copy of the two functions, so
// nothing refers to itself and the last poll frees them.
void pollUntilOpen(int delay, std::function<QWidget *()> find, std::function<void(QWidget *)> act)
{
    // The lambda is mutable so that the captured functions can be moved on to the next poll; in a
    // const lambda std::move would quietly copy them.
    QTimer::singleShot(delay, [find = std::move(find), act = std::move(act)]() mutable {
        if (QWidget *widget = find())
            act(widget);
        else
            pollUntilOpen(10, std::move(find), std::move(act));
    });
}

// Call this before the blocking call. It only queues timers and returns, and nothing is looked for
// until an event loop runs.
void whenOpen(std::function<QWidget *()> find, std::function<void(QWidget *)> act)
{
    pollUntilOpen(0, std::move(find), std::move(act));
    QTimer::singleShot(5000, [] {
        // Modal windows and pop-ups are tracked separately by Qt: a message box is found here, an
        // open menu only by the second lookup.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
}

} // namespace

// Each private slot is a test. A slot with a matching _data slot runs once per row of that table,
// with fresh local variables each time.
class tst_item_platform : public QObject
{
    Q_OBJECT

private slots:
    void messageBox_data()
    {
        QTest::addColumn<MessageIcon>("icon");
        QTest::addColumn<MessageButtons>("buttons");
        // The button to press, held as an int and cast back to a StandardButton when the box is
        // open.
        QTest::addColumn<int>("click");
        QTest::addColumn<QMessageBox::Icon>("boxIcon");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::newRow("ok, no icon") << MessageIcon::None << MessageButtons::Ok << int(QMessageBox::Ok)
                                     << QMessageBox::NoIcon << MessageAnswer::Ok;
        QTest::newRow("information") << MessageIcon::Information << MessageButtons::Ok << int(QMessageBox::Ok)
                                     << QMessageBox::Information << MessageAnswer::Ok;
        // The names differ here: Exclamation has to appear as Qt's Warning icon.
        QTest::newRow("exclamation") << MessageIcon::Exclamation << MessageButtons::Ok << int(QMessageBox::Ok)
                                     << QMessageBox::Warning << MessageAnswer::Ok;
        QTest::newRow("critical") << MessageIcon::Critical << MessageButtons::Ok << int(QMessageBox::Ok)
                                  << QMessageBox::Critical << MessageAnswer::Ok;
        QTest::newRow("question, yes") << MessageIcon::Question << MessageButtons::YesNo << int(QMessageBox::Yes)
                                       << QMessageBox::Question << MessageAnswer::Yes;
        QTest::newRow("question, no") << MessageIcon::Question << MessageButtons::YesNo << int(QMessageBox::No)
                                      << QMessageBox::Question << MessageAnswer::No;
    }
    void messageBox()
    {
        QFETCH(MessageIcon, icon);
        QFETCH(MessageButtons, buttons);
        QFETCH(int, click);
        QFETCH(QMessageBox::Icon, boxIcon);
        QFETCH(MessageAnswer, answer);

        QString seenTitle, seenText;
        Qt::TextFormat seenFormat = Qt::AutoText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons seenButtons;
        bool modal = false;
        // The cast gives null for any other modal widget, so polling goes on until a message box
        // is active.
        whenOpen([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
                 [&](QWidget *widget) {
                     auto *box = static_cast<QMessageBox *>(widget);
                     seenTitle = box->windowTitle();
                     seenText = box->text();
                     seenFormat = box->textFormat();
                     seenIcon = box->icon();
                     seenButtons = box->standardButtons();
                     modal = box->isModal();
                     // The click comes last because it ends the box and lets the blocked call
                     // return. The row's button must be one the box has, since button() returns
                     // null otherwise.
                     box->button(QMessageBox::StandardButton(click))->click();
                 });

        const MessageAnswer got = qav::QtPlatform::instance().messageBox(
            QStringLiteral("First <b>line</b>\r\nin QAVDetail"), QStringLiteral("QAVDetail"), icon, buttons);
        QCOMPARE(got, answer);
        QCOMPARE(seenTitle, QStringLiteral("QAVDetail"));
        // The line break arrives as \r\n and is shown as \n, while the tags stay in the text. With
        // the plain text format checked next, the user reads them literally instead of seeing bold
        // type.
        QCOMPARE(seenText, QStringLiteral("First <b>line</b>\nin QAVDetail"));
        QCOMPARE(seenFormat, Qt::PlainText);
        QCOMPARE(seenIcon, boxIcon);
        QCOMPARE(seenButtons, buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                               : QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(modal);
    }

    void popupMenu_data()
    {
        QTest::addColumn<int>("key");
        // Zero-based position in the entry list, or -1 when the menu is closed without a choice.
        QTest::addColumn<int>("chosen");
        // Disabled entries count too: A belongs to "Perform &action", which is 2 because the
        // disabled "Clipboard" holds 1.
        QTest::newRow("access key of an entry") << int(Qt::Key_A) << 2;
        QTest::newRow("access key of the first entry") << int(Qt::Key_Z) << 0;
        QTest::newRow("dismissed") << int(Qt::Key_Escape) << -1;
    }
    void popupMenu()
    {
        QFETCH(int, key);
        QFETCH(int, chosen);
        const QList<qav::MenuEntry> entries = {{QStringLiteral("&Zoom details"), true},
                                               {QStringLiteral("Clipboard"), false},
                                               {QStringLiteral("Perform &action"), true},
                                               {QStringLiteral("Cancel"), true}};
        QStringList captions;
        QList<bool> enabled;
        QPoint at;
        whenOpen([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); },
                 [&](QWidget *widget) {
                     // Captions, states and position are read before the key is sent, because the
                     // key closes the menu.
                     for (const QAction *action : widget->actions()) {
                         captions << action->text();
                         enabled << action->isEnabled();
                     }
                     at = widget->pos();
                     QTest::keyClick(widget, Qt::Key(key));
                 });

        // This must be the first comparison: the menu call inside it is what fills captions,
        // enabled and at.
        QCOMPARE(qav::QtPlatform::instance().popupMenu(entries, QPoint(40, 30)), chosen);
        // The outer parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(captions, (QStringList{"&Zoom details", "Clipboard", "Perform &action", "Cancel"}));
        QCOMPARE(enabled, (QList<bool>{true, false, true, true}));
        QCOMPARE(at, QPoint(40, 30));
    }

    void clipboard()
    {
        qav::QtPlatform &platform = qav::QtPlatform::instance();
        platform.setClipboardText(QStringLiteral("INV-2024-77"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("INV-2024-77"));
        platform.clearClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    void startProgramPassesTheArgumentsAsGiven()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("started"));
        // After -c and the script, sh takes the next argument as $0 and the one after as $1, so $1
        // is "two words". Were the arguments joined and split again at spaces, $1 would be just
        // "two".
        const qint64 pid = qav::QtPlatform::instance().startProgram(
            {QString(), QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("echo \"$1\" > '%1'").arg(file), QStringLiteral("sh"),
              QStringLiteral("two words")}});
        QVERIFY(pid > 0);
        // Gives empty contents while the file does not exist yet, so the comparison below can
        // simply be retried.
        const auto contents = [&file] {
            QFile output(file);
            return output.open(QIODevice::ReadOnly) ? output.readAll() : QByteArray();
        };
        // The shell runs alongside the test and may not have written yet, hence the retries. The
        // final newline comes from echo.
        QTRY_COMPARE(contents(), QByteArray("two words\n"));
    }

    void startProgramFailure_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("number");
        QTest::newRow("no such program") << "/nonexistent/program" << 53;
        QTest::newRow("no program") << "" << 5;
    }
    void startProgramFailure()
    {
        QFETCH(QString, program);
        QFETCH(int, number);
        try {
            qav::QtPlatform::instance().startProgram({program, program, {QStringLiteral("--flag")}});
            // Reached only when no exception was thrown. QFAIL records the failure and returns
            // from the slot.
            QFAIL("started");
        } catch (const qav::Error &error) {
            QCOMPARE(error.number(), number);
            QCOMPARE(error.source(), QStringLiteral("QAVDetail"));
        }
    }

    void processEventsRunsPendingEvents()
    {
        bool ran = false;
        // A zero timer fires only when events are processed, so ran stays false until the call
        // below.
        QTimer::singleShot(0, [&] { ran = true; });
        qav::QtPlatform::instance().processEvents();
        QVERIFY(ran);
    }
};

// Supplies main() with the application object that the widgets and clipboard need. The moc include
// follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_item_platform)
#include "tst_item_platform.moc"
