/*
 * Tests the alert item ctlAlertDetail from outside. initTestCase() fixes the style and palette
 * once; init() then builds a new item on a RecordingPlatform for every test and data row, and
 * cleanup() destroys both. Values go in through setters, properties or a whole AlertOutput record,
 * and are read back both as stored properties and as the state of the child widgets, which are
 * found by object name. Message boxes collect in platform->boxes, so a test can tell a silent
 * failure from one that is shown. The last tests delete a child first to make the item's
 * procedures fail.
 */
#include "item/SystemColours.h"
#include "item/ctlAlertDetail.h"
#include "platform/ActionKind.h"
#include "support/RecordingPlatform.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using qav::SystemColour;
using qav::systemColour;
using qav::test::RecordingPlatform;

// Makes the type known to the meta-type system, through which the data columns of QTest keep and
// fetch their values.
Q_DECLARE_METATYPE(SystemColour)

namespace {

// Gives the colour the widget was assigned, not the one it paints; buttonFaceShowsBackground()
// checks the painted pixels.
QColor background(const QWidget *widget)
{
    return widget->palette().color(widget->backgroundRole());
}

// Every field set, with spaces around the texts that the setters trim.
AlertOutput fullRecord()
{
    AlertOutput record;
    record.lSeqn = 17;
    record.sEventType = QStringLiteral("ID");
    record.sKeyValue = QStringLiteral("10231");
    record.iRank = 5;
    record.iIcon = 42;
    record.sKeyword = QStringLiteral("Dues overdue");
    // These outer spaces are kept when the record is applied, unlike those around the clipboard
    // and action texts; setAll_data() expects them back unchanged.
    record.sDescription = QStringLiteral("  Dues for 2024 are unpaid.  ");
    record.sTooltipText = QStringLiteral("Unpaid dues");
    record.sTitleText = QStringLiteral("Membership");
    record.sClipboardText = QStringLiteral("  INV-2024-77  ");
    record.sClipboardDescription = QStringLiteral("Copy the invoice number");
    record.sActionText = QStringLiteral(" UPDATE Name SET STATUS = 'H' WHERE ID = '{ID}' ");
    record.sActionDescription = QStringLiteral("Put the member on hold");
    // Lower case on purpose of the check: the item stores the name of the kind, so this comes back
    // as "SQL".
    record.sActionType = QStringLiteral("sql");
    record.sLogText = QStringLiteral("log");
    record.bPlaySound = true;
    record.bAutoPopup = true;
    // The one flag that is false, so that swapping it with a neighbouring flag would show in
    // setAll().
    record.bAutoClipboard = false;
    record.bAutoAction = true;
    // SetAll() does not take this over. The setAll() test sets another user beforehand and expects
    // that one to remain.
    record.sImisUser = QStringLiteral("from the record");
    return record;
}

// The state of one button as the item's setters leave it.
struct ButtonState
{
    // Visibility within the item, as shown() reports it, so it can be true while the item itself
    // is hidden.
    bool shown;
    bool enabled;
    SystemColour colour;
};

} // namespace

// Whole records and button states are columns of setAll_data(), so they need the same registration
// as the colour.
Q_DECLARE_METATYPE(AlertOutput)
Q_DECLARE_METATYPE(ButtonState)

class tst_item : public QObject
{
    Q_OBJECT

private:
    // Owned by the test, not by the item, which is only handed the pointer. Valid from init() to
    // cleanup().
    RecordingPlatform *platform = nullptr;
    std::unique_ptr<ctlAlertDetail> item;

    // Looks the child up anew on each call instead of keeping a pointer. After a test has deleted
    // a child this gives null, so the failure tests must not dereference the accessor of the
    // element they removed.
    template <typename T>
    T *element(const char *name) const
    {
        return item->findChild<T *>(QLatin1String(name));
    }
    QPushButton *cmdAction() const { return element<QPushButton>("cmdAction"); }
    QPushButton *cmdClip() const { return element<QPushButton>("cmdClip"); }
    QLabel *picAlert() const { return element<QLabel>("picAlert"); }
    QLabel *lblKeyword() const { return element<QLabel>("lblKeyword"); }

    // Shown within the item (the item itself is never shown in these tests).
    bool shown(const QWidget *widget) const { return widget->isVisibleTo(item.get()); }

    // A failing comparison leaves only this helper, not the test that called it. The failure is
    // still recorded, but the caller's next lines run.
    void compareButton(const QPushButton *button, const ButtonState &expected)
    {
        QCOMPARE(shown(button), expected.shown);
        QCOMPARE(button->isEnabled(), expected.enabled);
        QCOMPARE(background(button), systemColour(expected.colour));
    }

    // Checks only the properties named in the map, so a caller can list just those that matter to
    // it. A name the item does not have reads as an invalid value and fails the comparison.
    void compareProperties(const QVariantMap &expected)
    {
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(item->property(it.key().toLatin1()), it.value());
    }

private slots:
    void initTestCase()
    {
        // Has to come before init() creates the first item. The pixel test of the button faces
        // holds for this style and checks that it is in use.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Distinct colours, so that a test can tell which system colour a
        // widget was given (the standard palette has white for several).
        QPalette palette = QApplication::palette();
        // Base, Text, Light and Button are the roles behind the window background, window text,
        // 3-D highlight and button face colours, as systemColours_data() pairs them.
        palette.setColor(QPalette::Base, QColor(250, 245, 200));
        palette.setColor(QPalette::Text, QColor(20, 30, 120));
        palette.setColor(QPalette::Light, QColor(170, 220, 170));
        palette.setColor(QPalette::Button, QColor(190, 190, 200));
        QApplication::setPalette(palette);
    }

    void init()
    {
        auto *recording = new RecordingPlatform;
        platform = recording;
        // The item has no parent, so the unique_ptr is its sole owner. A new one each time keeps
        // texts, pictures and deleted children of one test out of the next.
        item = std::make_unique<ctlAlertDetail>(nullptr, recording);
    }

    void cleanup()
    {
        // The item goes first because it was given the platform's pointer; in the other order it
        // would briefly hold a pointer to a deleted object.
        item.reset();
        delete platform;
        platform = nullptr;
    }

    // Pairs each system colour with its palette role. The four roles have different colours here,
    // so two exchanged colours cannot pass unnoticed.
    void systemColours_data()
    {
        QTest::addColumn<SystemColour>("colour");
        QTest::addColumn<QPalette::ColorRole>("role");
        QTest::newRow("5 window background") << SystemColour::WindowBackground << QPalette::Base;
        QTest::newRow("8 window text") << SystemColour::WindowText << QPalette::Text;
        QTest::newRow("15 button face") << SystemColour::ButtonFace << QPalette::Button;
        QTest::newRow("20 3-D highlight") << SystemColour::ThreeDHighlight << QPalette::Light;
    }
    void systemColours()
    {
        QFETCH(SystemColour, colour);
        QFETCH(QPalette::ColorRole, role);
        QCOMPARE(systemColour(colour), QApplication::palette().color(role));
    }

    // The interface by which hosts and the panel reach the item: property
    // names and types in their order, and the class name.
    void interface()
    {
        QCOMPARE(ctlAlertDetail::ClassName, "QAVDetail.ctlAlertDetail");
        // Compared by position, so inserting or moving a property fails just as renaming one does.
        // New properties have to be entered here at the same place as in the class.
        const QList<QPair<const char *, int>> expected = {
            {"Seqn", QMetaType::Int},
            {"Visible", QMetaType::Bool},
            {"Icon", QMetaType::Short},
            {"Keyword", QMetaType::QString},
            {"ToolTipText", QMetaType::QString},
            {"TitleText", QMetaType::QString},
            {"AlertType", QMetaType::QString},
            {"KeyValue", QMetaType::QString},
            {"Description", QMetaType::QString},
            {"Rank", QMetaType::Short},
            {"ClipboardText", QMetaType::QString},
            {"ClipboardDescription", QMetaType::QString},
            {"ActionText", QMetaType::QString},
            {"ActionDescription", QMetaType::QString},
            {"ActionType", QMetaType::QString},
            {"AutoPopup", QMetaType::Bool},
            {"AutoClipboard", QMetaType::Bool},
            {"AutoAction", QMetaType::Bool},
            {"PlaySound", QMetaType::Bool},
            {"ImisUser", QMetaType::QString},
        };
        const QMetaObject &meta = ctlAlertDetail::staticMetaObject;
        // The offset is the number of inherited properties. Subtracting it leaves those the item
        // declares itself, and the loop below starts from there: entry 0 is Seqn, not a property
        // of QWidget. The count is checked first, since the loop alone would not notice an extra
        // property at the end.
        QCOMPARE(meta.propertyCount() - meta.propertyOffset(), int(expected.size()));
        for (int i = 0; i < expected.size(); ++i) {
            const QMetaProperty property = meta.property(meta.propertyOffset() + i);
            QCOMPARE(property.name(), expected[i].first);
            QCOMPARE(property.metaType().id(), expected[i].second);
            QVERIFY(property.isWritable());
        }
        QCOMPARE(item->Test(), qint16(1));
    }

    void elements_data()
    {
        // Positions are relative to the item, which is 144 by 41. The two buttons share one pixel
        // row: cmdAction covers rows 0 to 20 and cmdClip rows 20 to 40, the item's last. The label
        // ends at column 140, three short of the right edge.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<qreal>("points"); // 0: font not the element's own
        QTest::addColumn<bool>("bold");
        QTest::addColumn<SystemColour>("colour");
        QTest::newRow("cmdAction") << "cmdAction" << QRect(0, 0, 17, 21) << 9.0 << true << SystemColour::ThreeDHighlight;
        QTest::newRow("cmdClip") << "cmdClip" << QRect(0, 20, 17, 21) << 9.0 << false << SystemColour::ThreeDHighlight;
        QTest::newRow("picAlert") << "picAlert" << QRect(20, 4, 32, 32) << 0.0 << false << SystemColour::WindowBackground;
        QTest::newRow("lblKeyword") << "lblKeyword" << QRect(56, 0, 85, 41) << 8.25 << false << SystemColour::WindowBackground;
    }
    void elements()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(qreal, points);
        QFETCH(bool, bold);
        QFETCH(SystemColour, colour);

        const QWidget *widget = item->findChild<QWidget *>(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), geometry);
        // The picture box has 0 points in its row and shows no text, so its font is left out of
        // the comparison.
        if (points > 0) {
            QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
            QCOMPARE(widget->font().pointSizeF(), points);
            QCOMPARE(widget->font().bold(), bold);
        }
        QCOMPARE(background(widget), systemColour(colour));
        // Without this flag a plain child widget need not paint its own background, and the
        // assigned colour might not be seen.
        QVERIFY(widget->autoFillBackground());
        // A new item is cleared: only its background shows.
        QVERIFY(!shown(widget));
    }

    void controlItself()
    {
        QCOMPARE(item->size(), QSize(144, 41));
        QCOMPARE(background(item.get()), systemColour(SystemColour::WindowBackground));
        QVERIFY(item->autoFillBackground());

        QVERIFY(lblKeyword()->wordWrap());
        // Text and background are separate roles, so the label's text colour needs its own check
        // beside that in elements().
        QCOMPARE(lblKeyword()->palette().color(lblKeyword()->foregroundRole()), systemColour(SystemColour::WindowText));
        QCOMPARE(cmdAction()->text(), QStringLiteral("!"));
        QCOMPARE(cmdClip()->text(), QStringLiteral("C"));
        QCOMPARE(picAlert()->pixmap().size(), QSize(32, 32));

        // The menu exists as a child from the start and stays closed until it is asked for.
        const QMenu *menu = element<QMenu>("mnuContext");
        QVERIFY(menu);
        QVERIFY(!menu->isVisible());
        QStringList names, captions;
        for (const QAction *action : menu->actions()) {
            names << action->objectName();
            captions << action->text();
        }
        // The object names and captions are compared in menu order. The ampersands mark the
        // keyboard mnemonics, Z for the zoom entry and A for the action, and are part of the
        // stored captions.
        QCOMPARE(names, (QStringList{"mnuContextZoom", "mnuContextClipboard", "mnuContextAction", "mnuContextCancel"}));
        QCOMPARE(captions, (QStringList{"&Zoom details", "Clipboard", "Perform &action", "Cancel"}));
    }

    // The default picture is plain, so nothing of it shows around the icon
    // box that a container draws beside it.
    void defaultPictureIsPlain()
    {
        const QImage image = picAlert()->pixmap().toImage();
        // QColor::rgb() is fully opaque, so a transparent pixel in the picture would fail as well
        // as one of another colour.
        const QRgb plain = systemColour(SystemColour::WindowBackground).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), plain);
    }

    // A keyword longer than the label shows whole lines only: below the last
    // line that fits, the label is bare.
    void keywordShowsWholeLinesOnly()
    {
        item->setVisibleElements(true);
        // Long enough to wrap over more lines than the label has room for; a short text would
        // leave the lower rows bare in either case.
        item->setKeyword(QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen"));
        QLabel *label = lblKeyword();
        const qreal lineHeight = QFontMetricsF(label->font()).height();
        // The cast rounds down to complete lines. With a line height of 14 in 41 rows, 41 / 14 is
        // 2.9, so two lines fit.
        const int wholeLines = int(label->contentsRect().height() / lineHeight);
        QVERIFY(wholeLines >= 1);
        const QImage image = label->grab().toImage();
        const QRgb bare = background(label).rgb();
        // Starts one row below the last whole line to allow for rounding. In the same example two
        // lines take 28 rows, so rows 29 to 40 must hold nothing but background.
        for (int y = int(std::ceil(wholeLines * lineHeight)) + 1; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), bare);
        QCOMPARE(label->text(), item->Keyword()); // the text itself stays whole
    }

    // Input and result are QVariants so that one test body serves numbers and texts alike. Each
    // row names the property it sets.
    void storedValue_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("stored");

        // Numbers are stored as given, without a range check: negative values stay, and so does
        // icon 999, which has no picture in the catalogue.
        QTest::newRow("Seqn negative") << QByteArray("Seqn") << QVariant(-1) << QVariant(-1);
        QTest::newRow("Rank negative") << QByteArray("Rank") << QVariant::fromValue<qint16>(-2) << QVariant::fromValue<qint16>(-2);
        QTest::newRow("Icon out of catalogue") << QByteArray("Icon") << QVariant::fromValue<qint16>(999) << QVariant::fromValue<qint16>(999);
        QTest::newRow("Description untrimmed") << QByteArray("Description") << QVariant(" details ") << QVariant(" details ");
        QTest::newRow("AlertType untrimmed") << QByteArray("AlertType") << QVariant("ID ") << QVariant("ID ");
        QTest::newRow("ImisUser") << QByteArray("ImisUser") << QVariant("MANAGER") << QVariant("MANAGER");

        // Only spaces at the two ends are cut. Inner spaces, tabs and line breaks stay, so "
        // \tx\r\n " becomes "\tx\r\n", and a text of spaces alone becomes empty.
        QTest::newRow("ClipboardText trimmed") << QByteArray("ClipboardText") << QVariant("  a b  ") << QVariant("a b");
        QTest::newRow("ClipboardText spaces only") << QByteArray("ClipboardText") << QVariant("    ") << QVariant("");
        QTest::newRow("ClipboardText keeps tabs and line breaks") << QByteArray("ClipboardText") << QVariant(" \tx\r\n ") << QVariant("\tx\r\n");
        QTest::newRow("ActionText trimmed") << QByteArray("ActionText") << QVariant("  notepad.exe  ") << QVariant("notepad.exe");
        QTest::newRow("ActionText spaces only") << QByteArray("ActionText") << QVariant(" ") << QVariant("");
        QTest::newRow("ActionText keeps tabs") << QByteArray("ActionText") << QVariant("\tx") << QVariant("\tx");

        // The standard wording replaces an empty text only. A single space counts as a text of its
        // own and is kept, because descriptions are not trimmed.
        QTest::newRow("ClipboardDescription empty") << QByteArray("ClipboardDescription") << QVariant("") << QVariant("Clipboard text available");
        QTest::newRow("ClipboardDescription space") << QByteArray("ClipboardDescription") << QVariant(" ") << QVariant(" ");
        QTest::newRow("ActionDescription empty") << QByteArray("ActionDescription") << QVariant("") << QVariant("Action available");
        QTest::newRow("ActionDescription given") << QByteArray("ActionDescription") << QVariant("Run it") << QVariant("Run it");

        // The first character that is not a space decides, in either case: "  select" gives SQL
        // and " t" gives TaskCentre. Anything else, nothing at all included, gives Launch; a tab
        // is not passed over, so "\tSQL" is Launch too.
        const QList<QPair<const char *, const char *>> kinds = {
            {"S", "SQL"},        {"sql", "SQL"},      {"  select", "SQL"},     {"T", "TaskCentre"},
            {"task", "TaskCentre"}, {" t", "TaskCentre"}, {"L", "Launch"},      {"launch", "Launch"},
            {"x", "Launch"},     {"", "Launch"},      {"   ", "Launch"},       {"\tSQL", "Launch"},
        };
        for (const auto &[input, stored] : kinds)
            QTest::addRow("ActionType \"%s\"", input) << QByteArray("ActionType") << QVariant(input) << QVariant(stored);
    }
    void storedValue()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, input);
        QFETCH(QVariant, stored);
        // setProperty() returns false for an unknown name or a value that cannot be converted, so
        // a mistyped row fails here and not in the comparison.
        QVERIFY(item->setProperty(property, input));
        QCOMPARE(item->property(property), stored);
        QVERIFY(platform->boxes.isEmpty());
    }

    void actionTypeEmptyUntilAssigned()
    {
        // Shows that empty and "Launch" are different states. A new item has no type, an empty
        // record assigns Launch through the setter, and ClearAll() leaves whatever was assigned
        // last, here TaskCentre.
        QCOMPARE(item->ActionType(), QString());
        item->SetAll(AlertOutput{});
        QCOMPARE(item->ActionType(), QStringLiteral("Launch"));
        item->setActionType(QStringLiteral("t"));
        item->ClearAll();
        QCOMPARE(item->ActionType(), QStringLiteral("TaskCentre"));
    }

    // One decision of an action's kind for every reader of ACTION_TYPE; the
    // item stores the kind's name.
    void actionKindOfEverySpelling_data()
    {
        QTest::addColumn<QString>("actionType");
        QTest::addColumn<QString>("kind");

        // The rest of the word is ignored: "SQLSilent" is the SQL kind as well, and the item does
        // not keep the longer spelling.
        QTest::newRow("SQL") << "SQL" << "SQL";
        QTest::newRow("sql") << "sql" << "SQL";
        QTest::newRow("SQLSilent") << "SQLSilent" << "SQL";
        QTest::newRow("s after a space") << " s" << "SQL";
        QTest::newRow("S between spaces") << "  S  " << "SQL";
        QTest::newRow("TaskCentre") << "TaskCentre" << "TaskCentre";
        QTest::newRow("taskcentre") << "taskcentre" << "TaskCentre";
        QTest::newRow("t") << "t" << "TaskCentre";
        QTest::newRow("Launch") << "Launch" << "Launch";
        QTest::newRow("L") << "L" << "Launch";
        QTest::newRow("empty") << "" << "Launch";
        QTest::newRow("spaces only") << "   " << "Launch";
        QTest::newRow("another letter") << "x" << "Launch";
        QTest::newRow("a digit") << "5QL" << "Launch";
        // Only the space is passed over, no other blank.
        QTest::newRow("tab first") << "\tSQL" << "Launch";
        QTest::newRow("no-break space first") << QString::fromUtf16(u"\u00a0SQL") << "Launch";
        // Joined from two parts because a plain literal starting with NUL would be taken as an
        // empty string.
        QTest::newRow("NUL first") << QString(QChar(0)) + "SQL" << "Launch";
        // Letters that are not the ASCII S or T, the long s among them,
        // which upper-cases to S.
        QTest::newRow("long s") << QString::fromUtf16(u"\u017fql") << "Launch";
        QTest::newRow("S with circumflex") << QString::fromUtf16(u"\u015cQL") << "Launch";
        QTest::newRow("T with cedilla") << QString::fromUtf16(u"\u0162askCentre") << "Launch";
        QTest::newRow("full-width S") << QString::fromUtf16(u"\uff33QL") << "Launch";
        QTest::newRow("Cyrillic es") << QString::fromUtf16(u"\u0421QL") << "Launch";
        // This letter lies outside the 16-bit range and takes two code units. A check that looks
        // at single units finds a surrogate first, which is no S.
        QTest::newRow("surrogate pair") << QString::fromUtf16(u"\U0001D5B2QL") << "Launch";
    }

    void actionKindOfEverySpelling()
    {
        QFETCH(QString, actionType);
        QFETCH(QString, kind);
        // Asks the shared function first and the item's setter second. Both must give the same
        // name, so the item cannot drift into a rule of its own.
        QCOMPARE(qav::action::typeName(qav::action::kindOf(actionType)), kind);
        item->setActionType(actionType);
        QCOMPARE(item->ActionType(), kind);
    }

    void buttonSetup_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasText");
        // Runs the same four texts for both buttons, eight rows in all, since ClipboardText and
        // ActionText steer their buttons in the same way.
        for (const char *property : {"ClipboardText", "ActionText"}) {
            const QString button = QLatin1String(property) == QLatin1String("ClipboardText") ? "cmdClip" : "cmdAction";
            QTest::addRow("%s text", property) << QByteArray(property) << button << "x" << true;
            QTest::addRow("%s spaced text", property) << QByteArray(property) << button << "  x  " << true;
            QTest::addRow("%s empty", property) << QByteArray(property) << button << "" << false;
            QTest::addRow("%s spaces only", property) << QByteArray(property) << button << "   " << false;
        }
    }
    void buttonSetup()
    {
        QFETCH(QByteArray, property);
        QFETCH(QString, buttonName);
        QFETCH(QString, text);
        QFETCH(bool, hasText);
        const QPushButton *button = item->findChild<QPushButton *>(buttonName);

        // From the opposite state, so that the setter has to change each setting.
        item->setProperty(property, hasText ? QString() : QStringLiteral("before"));
        item->setProperty(property, text);
        // A button with something to do blends with the window background; one without takes the
        // highlight colour and is disabled.
        const SystemColour colour = hasText ? SystemColour::WindowBackground : SystemColour::ThreeDHighlight;
        compareButton(button, {hasText, hasText, colour});

        // Visible shows the button again, but leaves it as its text set it up.
        item->setVisibleElements(true);
        // Showing the elements affects visibility alone. For an empty text the button is now
        // visible yet still disabled and in the highlight colour, which is also how SetAll()
        // leaves it.
        compareButton(button, {true, hasText, colour});
    }

    // The button faces show their state colours exactly under Fusion, which
    // otherwise shades the palette's button colour.
    void buttonFaceShowsBackground_data()
    {
        QTest::addColumn<QString>("clipboardText");
        QTest::addColumn<SystemColour>("colour");
        QTest::newRow("copy offered") << "text" << SystemColour::WindowBackground;
        QTest::newRow("nothing to copy") << "" << SystemColour::ThreeDHighlight;
    }
    void buttonFaceShowsBackground()
    {
        QFETCH(QString, clipboardText);
        QFETCH(SystemColour, colour);
        // The sampled points hold for Fusion, so another style should fail here with a clear
        // reason and not on some pixel below.
        QCOMPARE(cmdClip()->style()->name(), QStringLiteral("fusion"));
        item->setClipboardText(clipboardText);
        item->setVisibleElements(true);
        // Paints the 17 by 21 button into an image. Of its columns 0 to 16 and rows 0 to 20, the
        // three points sampled below lie at least three pixels inside.
        const QImage face = cmdClip()->grab().toImage();
        // Inside the edge and away from the caption.
        for (const QPoint point : {QPoint(3, 3), QPoint(3, 17), QPoint(13, 3)})
            QCOMPARE(face.pixelColor(point), systemColour(colour));
    }

    void elementTexts_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("elements");
        // Selects what is read from the widget. The caption is read through a cast to QLabel, so
        // rows with false here may name labels only.
        QTest::addColumn<bool>("asToolTip"); // otherwise the caption
        QTest::addColumn<QString>("expected");
        QTest::newRow("ClipboardDescription empty") << QByteArray("ClipboardDescription") << "" << QStringList{"cmdClip"} << true << "Clipboard text available";
        QTest::newRow("ClipboardDescription") << QByteArray("ClipboardDescription") << "Copy the ID" << QStringList{"cmdClip"} << true << "Copy the ID";
        QTest::newRow("ActionDescription empty") << QByteArray("ActionDescription") << "" << QStringList{"cmdAction"} << true << "Action available";
        QTest::newRow("ActionDescription") << QByteArray("ActionDescription") << "Run the report" << QStringList{"cmdAction"} << true << "Run the report";
        // One text goes to two widgets, so the tip appears over the picture as well as over the
        // keyword. Unlike the two descriptions, it has no standard wording when empty.
        QTest::newRow("ToolTipText") << QByteArray("ToolTipText") << "Overdue" << QStringList{"picAlert", "lblKeyword"} << true << "Overdue";
        QTest::newRow("ToolTipText empty") << QByteArray("ToolTipText") << "" << QStringList{"picAlert", "lblKeyword"} << true << "";
        QTest::newRow("Keyword") << QByteArray("Keyword") << "Hold" << QStringList{"lblKeyword"} << false << "Hold";
        QTest::newRow("Keyword empty") << QByteArray("Keyword") << "" << QStringList{"lblKeyword"} << false << "";
    }
    void elementTexts()
    {
        QFETCH(QByteArray, property);
        QFETCH(QString, value);
        QFETCH(QStringList, elements);
        QFETCH(bool, asToolTip);
        QFETCH(QString, expected);
        // Gives every element another text first. Otherwise the rows that expect an empty text
        // would pass even if the setter did nothing.
        item->setProperty(property, QStringLiteral("previous"));
        item->setProperty(property, value);
        for (const QString &name : elements) {
            const QWidget *widget = item->findChild<QWidget *>(name);
            QCOMPARE(asToolTip ? widget->toolTip() : qobject_cast<const QLabel *>(widget)->text(), expected);
        }
    }

    void titleText_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty title takes keyword") << "Dues" << "" << "Dues";
        QTest::newRow("empty title without keyword") << "" << "" << "";
        QTest::newRow("own title") << "Dues" << "Membership" << "Membership";
        QTest::newRow("spaces are a title") << "Dues" << " " << " ";
    }
    void titleText()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        // The keyword has to be set before the title, because an empty title takes the keyword
        // that is there at that moment.
        item->setKeyword(keyword);
        item->setTitleText(title);
        QCOMPARE(item->TitleText(), expected);
        // The title is a copy and does not follow the keyword: with an empty title and the keyword
        // "Dues" it stays "Dues" after this change.
        item->setKeyword(QStringLiteral("Changed later"));
        QCOMPARE(item->TitleText(), expected);
    }

    void visibleActsOnTheFourElements()
    {
        // Needed for the isVisible() check below, which is true only for a widget that is really
        // on show. The checks of the four elements would work without it.
        item->show();
        item->SetAll(fullRecord());
        const QList<QWidget *> four = {cmdAction(), cmdClip(), picAlert(), lblKeyword()};
        for (const QWidget *widget : four)
            QVERIFY(shown(widget));

        // Acts on the item's own Visible property, which is distinct from the lower-case "visible"
        // that QWidget brings along. The item stays on show while its four elements disappear.
        item->setVisibleElements(false);
        QCOMPARE(item->Visible(), false);
        for (const QWidget *widget : four)
            QVERIFY(!shown(widget));
        // The item as a whole is the container's business.
        QVERIFY(item->isVisible());

        item->setVisibleElements(true);
        QCOMPARE(item->Visible(), true);
        for (const QWidget *widget : four)
            QVERIFY(shown(widget));
    }

    void setAll_data()
    {
        QTest::addColumn<AlertOutput>("record");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<ButtonState>("clip");
        QTest::addColumn<ButtonState>("action");

        const AlertOutput full = fullRecord();
        // Spaces are gone from the clipboard and action texts but not from the description, "sql"
        // has become "SQL", and the user is the one set by the container and not the record's.
        QTest::newRow("every field") << full
            << QVariantMap{{"Seqn", 17}, {"AlertType", "ID"}, {"KeyValue", "10231"}, {"Rank", qint16(5)},
                           {"Icon", qint16(42)}, {"Keyword", "Dues overdue"},
                           {"Description", "  Dues for 2024 are unpaid.  "}, {"ToolTipText", "Unpaid dues"},
                           {"TitleText", "Membership"}, {"ClipboardText", "INV-2024-77"},
                           {"ClipboardDescription", "Copy the invoice number"},
                           {"ActionText", "UPDATE Name SET STATUS = 'H' WHERE ID = '{ID}'"},
                           {"ActionDescription", "Put the member on hold"}, {"ActionType", "SQL"},
                           {"AutoPopup", true}, {"AutoClipboard", false}, {"AutoAction", true},
                           {"PlaySound", true}, {"Visible", true}, {"ImisUser", "set by the container"}}
            << ButtonState{true, true, SystemColour::WindowBackground}
            << ButtonState{true, true, SystemColour::WindowBackground};

        // Members not assigned here keep the defaults of AlertOutput; the expected zeros, empty
        // texts and false flags rest on them.
        AlertOutput blank;
        blank.lSeqn = -1;
        blank.sKeyword = QStringLiteral("No current ID");
        blank.sClipboardText = QStringLiteral("   ");
        blank.sImisUser = QStringLiteral("ignored");
        blank.sLogText = QStringLiteral("ignored");
        // The clipboard text of three spaces trims to nothing and counts as empty, and the empty
        // title takes the keyword. Both buttons are shown although an empty text hides its button,
        // so Visible has to be set after the texts.
        QTest::newRow("blank texts") << blank
            << QVariantMap{{"Seqn", -1}, {"AlertType", ""}, {"KeyValue", ""}, {"Rank", qint16(0)}, {"Icon", qint16(0)},
                           {"Keyword", "No current ID"}, {"Description", ""}, {"ToolTipText", ""}, {"TitleText", "No current ID"},
                           {"ClipboardText", ""}, {"ClipboardDescription", "Clipboard text available"},
                           {"ActionText", ""}, {"ActionDescription", "Action available"}, {"ActionType", "Launch"},
                           {"AutoPopup", false}, {"AutoClipboard", false}, {"AutoAction", false},
                           {"PlaySound", false}, {"Visible", true}, {"ImisUser", "set by the container"}}
            << ButtonState{true, false, SystemColour::ThreeDHighlight}
            << ButtonState{true, false, SystemColour::ThreeDHighlight};

        // Starts from the full record and removes the action, so one button must be switched off
        // while the other stays in use.
        AlertOutput copyOnly = full;
        copyOnly.sActionText = QString();
        copyOnly.sActionType = QStringLiteral("  l");
        copyOnly.sTitleText = QString();
        copyOnly.sKeyword = QStringLiteral("New keyword");
        // The empty title shows the order inside SetAll(): the keyword must be stored before the
        // title. In the other order the title would be "Previous keyword", left by the earlier
        // record.
        QTest::newRow("copy only, title from the new keyword") << copyOnly
            << QVariantMap{{"TitleText", "New keyword"}, {"ActionText", ""}, {"ActionType", "Launch"},
                           {"ClipboardText", "INV-2024-77"}}
            << ButtonState{true, true, SystemColour::WindowBackground}
            << ButtonState{true, false, SystemColour::ThreeDHighlight};
    }
    void setAll()
    {
        QFETCH(AlertOutput, record);
        QFETCH(QVariantMap, properties);
        QFETCH(ButtonState, clip);
        QFETCH(ButtonState, action);

        // Set before either record is applied, so the expected value proves that SetAll() leaves
        // the user alone.
        item->setImisUser(QStringLiteral("set by the container"));
        // Over an item that shows another alert.
        AlertOutput previous = fullRecord();
        // Keyword, title and action type differ from those in the rows, so a value that SetAll()
        // failed to replace would be noticed. The empty title becomes "Previous keyword" and the
        // type T becomes TaskCentre.
        previous.sKeyword = QStringLiteral("Previous keyword");
        previous.sTitleText = QString();
        previous.sActionType = QStringLiteral("T");
        item->SetAll(previous);

        item->SetAll(record);
        compareProperties(properties);
        compareButton(cmdClip(), clip);
        compareButton(cmdAction(), action);
        QVERIFY(shown(picAlert()));
        QVERIFY(shown(lblKeyword()));
        QCOMPARE(lblKeyword()->text(), record.sKeyword);
        // Compared with the item's property and not the record, because an empty description is
        // replaced by its standard wording.
        QCOMPARE(cmdClip()->toolTip(), item->ClipboardDescription());
        QCOMPARE(cmdAction()->toolTip(), item->ActionDescription());
        QCOMPARE(picAlert()->toolTip(), item->ToolTipText());
        QVERIFY(platform->boxes.isEmpty());
    }

    void clearAll_data()
    {
        // Lists separately the three properties that ClearAll() does not touch: action type, sound
        // and user. A new item has them empty or false, a filled one keeps what it was given.
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QVariantMap>("kept");
        QTest::newRow("new item") << false
            << QVariantMap{{"ActionType", ""}, {"PlaySound", false}, {"ImisUser", ""}};
        QTest::newRow("filled item") << true
            << QVariantMap{{"ActionType", "SQL"}, {"PlaySound", true}, {"ImisUser", "MANAGER"}};
    }
    void clearAll()
    {
        QFETCH(bool, filled);
        QFETCH(QVariantMap, kept);
        QPixmap picture(32, 32);
        picture.fill(Qt::red);
        if (filled) {
            item->SetAll(fullRecord());
            item->setImisUser(QStringLiteral("MANAGER"));
            item->setQAVImage(picture);
        }
        // The cache key identifies a pixmap's contents, so an equal key afterwards means that the
        // same picture is still in place, without comparing pixels.
        const qint64 pictureKey = picAlert()->pixmap().cacheKey();

        item->ClearAll();
        // Cleared does not mean empty everywhere. The icon becomes -1, whereas a blank record
        // gives 0; the description becomes three spaced dots, and the button descriptions return
        // to their standard wording.
        compareProperties({{"Visible", false}, {"Seqn", 0}, {"AlertType", ""}, {"KeyValue", ""},
                           {"Rank", qint16(0)}, {"Icon", qint16(-1)}, {"Keyword", ""}, {"Description", ". . ."},
                           {"ToolTipText", ""}, {"TitleText", ""}, {"ClipboardText", ""},
                           {"ClipboardDescription", "Clipboard text available"}, {"ActionText", ""},
                           {"ActionDescription", "Action available"}, {"AutoPopup", false},
                           {"AutoClipboard", false}, {"AutoAction", false}});
        compareProperties(kept);
        QCOMPARE(picAlert()->pixmap().cacheKey(), pictureKey);

        // Here the buttons are hidden as well as disabled, in contrast to SetAll() with blank
        // texts, which leaves them disabled but visible.
        compareButton(cmdClip(), {false, false, SystemColour::ThreeDHighlight});
        compareButton(cmdAction(), {false, false, SystemColour::ThreeDHighlight});
        QVERIFY(!shown(picAlert()));
        QVERIFY(!shown(lblKeyword()));
        QCOMPARE(lblKeyword()->text(), QString());
        QCOMPARE(cmdClip()->toolTip(), QStringLiteral("Clipboard text available"));
        QCOMPARE(cmdAction()->toolTip(), QStringLiteral("Action available"));
        QVERIFY(platform->boxes.isEmpty());
    }

    void onlyQAVImageChangesThePicture()
    {
        const qint64 defaultKey = picAlert()->pixmap().cacheKey();
        // Icon only stores a number. Turning it into a picture is left to the caller, who passes
        // the result to setQAVImage().
        item->setIcon(7);
        QCOMPARE(picAlert()->pixmap().cacheKey(), defaultKey);

        QPixmap picture(32, 32);
        picture.fill(Qt::darkGreen);
        item->setQAVImage(picture);
        QCOMPARE(picAlert()->pixmap().cacheKey(), picture.cacheKey());
        // Takes the first and last catalogue numbers and two without a picture. None of them may
        // replace or clear the picture set before.
        for (qint16 icon : {qint16(1), qint16(0), qint16(-1), qint16(679)}) {
            item->setIcon(icon);
            QCOMPARE(item->Icon(), icon);
            QCOMPARE(picAlert()->pixmap().cacheKey(), picture.cacheKey());
        }
        QVERIFY(platform->boxes.isEmpty());
    }

    // A host can reach the elements by name and delete them; the item's
    // procedures then fail on them, each in its own way.
    void clipboardTextFailureReachesTheCaller()
    {
        // Deleting a child takes it out of the item's children, so a later lookup finds nothing
        // and the setter meets a missing object.
        delete cmdClip();
        try {
            item->setClipboardText(QStringLiteral("  INV-1  "));
            QFAIL("no failure passed on");
        } catch (const qav::Error &error) {
            // The setter throws a qav::Error that carries the number and source along with a
            // description naming the procedure and a line label. The text is compared in full, the
            // closing line break included.
            QCOMPARE(error.number(), qav::errors::ObjectNotSet);
            QCOMPARE(error.source(), QStringLiteral("QAVDetail"));
            QCOMPARE(error.description(),
                     QStringLiteral("In module QAVDetail.ctlAlertDetail.ClipboardText line 110, Reason (Object "
                                    "variable or With block variable not set).\r\n"));
        }
        // The trimmed text was stored before the button was reached, so the property holds the new
        // value even though the call failed.
        QCOMPARE(item->ClipboardText(), QStringLiteral("INV-1"));
        // The failure goes to the caller alone; a box as well would report it twice.
        QVERIFY(platform->boxes.isEmpty());
    }

    void setAllAndClearAllGoOnAfterAFailure()
    {
        delete cmdClip();
        // The same missing button makes the clipboard setter fail inside SetAll(), which must not
        // pass the error on and must go on with the fields that follow.
        item->SetAll(fullRecord());
        // Everything after the failing ClipboardText still took place.
        compareProperties({{"ClipboardText", "INV-2024-77"}, {"ClipboardDescription", "Copy the invoice number"},
                           {"ActionType", "SQL"}, {"PlaySound", true}, {"Visible", true}});
        // The action button is set up after the failing step, so its state shows that the work was
        // not cut short.
        compareButton(cmdAction(), {true, true, SystemColour::WindowBackground});
        QCOMPARE(cmdAction()->toolTip(), QStringLiteral("Put the member on hold"));
        QVERIFY(shown(picAlert()));
        QVERIFY(shown(lblKeyword()));

        // ClearAll() meets the same missing button and must likewise reach its remaining steps,
        // among them hiding the action button.
        item->ClearAll();
        compareProperties({{"ClipboardText", ""}, {"ClipboardDescription", "Clipboard text available"},
                           {"ActionText", ""}, {"AutoAction", false}});
        compareButton(cmdAction(), {false, false, SystemColour::ThreeDHighlight});
        QVERIFY(platform->boxes.isEmpty());
    }

    void otherSettersPassOverFailures()
    {
        // With the label and the action button gone, each setter called below has at least one
        // missing widget to deal with. An error thrown by any of them would end the test.
        delete lblKeyword();
        delete cmdAction();
        item->setKeyword(QStringLiteral("Dues"));
        item->setToolTipText(QStringLiteral("Unpaid"));
        item->setActionText(QStringLiteral(" run.exe "));
        item->setActionDescription(QString());
        item->setVisibleElements(true);

        // The values are stored although their widgets are missing, with the usual treatment: the
        // action text is trimmed and the empty description gets its standard wording.
        QCOMPARE(item->Keyword(), QStringLiteral("Dues"));
        QCOMPARE(item->ActionText(), QStringLiteral("run.exe"));
        QCOMPARE(item->ActionDescription(), QStringLiteral("Action available"));
        // The tip belongs to the picture and the deleted label. The picture has received it, so
        // the missing label did not prevent the other half of the work.
        QCOMPARE(picAlert()->toolTip(), QStringLiteral("Unpaid"));
        // In the same way, showing the elements still reaches the two that are left.
        QVERIFY(shown(cmdClip()));
        QVERIFY(shown(picAlert()));
        QVERIFY(platform->boxes.isEmpty());
    }

    void qavImageFailureShowsItsMessage()
    {
        delete picAlert();
        QPixmap picture(32, 32);
        picture.fill(Qt::blue);
        // This procedure handles its failure in a third way: it neither throws nor stays silent
        // but shows a message box, which the platform records instead of opening.
        item->setQAVImage(picture);
        // Checked before first() is used, which needs a list that is not empty. It also rules out
        // a second box for the same failure.
        QCOMPARE(platform->boxes.size(), 1);
        const RecordingPlatform::Box &box = platform->boxes.first();
        // The message calls the procedure Image, not by the name of the setter used here. Text,
        // title, icon and button are all compared, since together they are what the user sees.
        QCOMPARE(box.text, QStringLiteral("Object variable or With block variable not set\r\n"
                                          "in QAVDetail.ctlAlertDetail.Image at line 100"));
        QCOMPARE(box.title, QStringLiteral("QAVDetail"));
        QCOMPARE(box.icon, qav::MessageIcon::None);
        QCOMPARE(box.buttons, qav::MessageButtons::Ok);
    }
};

// Creates the QApplication that widgets, palettes and pixmaps need before any of the tests runs.
QTEST_MAIN(tst_item)
#include "tst_item.moc"
