/*
 * Runs the alert panel inside its host: it reads the session, connects the database, runs the
 * alert rules for the current record and shows the results five to a page. Shared_Initialize opens
 * the connection that the rules need; afterwards a notice, the Refresh button and the spinner all
 * lead to RefreshAlerts. That method reruns the rules when the record has changed or the caller
 * forces it, then fills the visible items from the stored list. A sixth, hidden item carries out
 * automatic actions. The library state holds the connection and the flags that decide whether a
 * further panel may start.
 */
#include "panel/ctlQAV.h"

#include "data/Convert.h"
#include "generated/qav_version.h"
#include "hosting/LibraryState.h"
#include "hosting/TabKeys.h"
#include "icons/IconCatalogue.h"
#include "item/Design.h"
#include "item/SystemColours.h"
#include "item/WholeLineLabel.h"
#include "item/ctlAlertDetail.h"
#include "panel/UpDown.h"
#include "platform/TextRules.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>

namespace qav {

namespace {

const QColor PanelBackground(255, 255, 248);
const QColor RefreshBackground(248, 255, 255);

// Flat (0) or three-dimensional (1), as the host generation wants it.
void setAppearance(QWidget *widget, int appearance)
{
    widget->setProperty("appearance", appearance);
    if (auto *frame = qobject_cast<QFrame *>(widget)) {
        // A label without a frame stays without one, so lblMore gains no border, while
        // lblFixedText, boxed by the constructor, switches between a plain box and a sunken panel.
        if (frame->frameShape() != QFrame::NoFrame)
            frame->setFrameStyle(appearance ? QFrame::Panel | QFrame::Sunken : QFrame::Box | QFrame::Plain);
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        button->setFlat(appearance == 0);
    }
}

} // namespace

// Builds the children and leaves the session and the connection to XtenderInit. m_run receives the
// library's database object here, before Shared_Initialize connects it, so no rule may run during
// construction.
ctlQAV::ctlQAV(QWidget *parent) : HostedControl(QStringLiteral("ctlQAV"), parent), m_run(state().database())
{
    resize(twips(2220), twips(4560));
    setBackground(*this, PanelBackground);
    setCursor(Qt::ArrowCursor);

    for (int i = 0; i < 6; ++i) {
        // The items ask for the library's platform at each use: a host may
        // change it while the panel runs.
        m_detDetail[i] = new ctlAlertDetail(this, platformSource());
        m_detDetail[i]->setObjectName(QStringLiteral("detDetail(%1)").arg(i));
        // The items start 600 twips apart but are 615 high, so neighbours overlap by 15: item 0
        // reaches down to 615 while item 1 begins at 600.
        if (i < 5)
            m_detDetail[i]->setGeometry(0, twips(600 * i), twips(2115), twips(615));
    }
    // The sixth item is never shown: it only serves automation.
    m_detDetail[5]->setGeometry(twips(2280), twips(1440), twips(2115), twips(615));
    m_detDetail[5]->setVisible(false);

    static const int iconTops[5] = {60, 675, 1290, 1905, 2520};
    for (int i = 0; i < 5; ++i) {
        m_picAlertIcon[i] = new QLabel(this);
        m_picAlertIcon[i]->setObjectName(QStringLiteral("picAlertIcon(%1)").arg(i));
        m_picAlertIcon[i]->setGeometry(twips(300), twips(iconTops[i]), twips(480), twips(480));
        setBackground(*m_picAlertIcon[i], systemColour(SystemColour::WindowBackground));
        m_picAlertIcon[i]->setProperty("picture", 0);
        m_picAlertIcon[i]->raise(); // in front of the item of the same index
        // The box only shows the item's icon: the pointer goes through it to
        // the item, which zooms on a double-click and opens its menu on the
        // right button there, as on the rest of the item.
        m_picAlertIcon[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    m_udScrollAlerts = new UpDown(this);
    m_udScrollAlerts->setObjectName(QStringLiteral("udScrollAlerts"));
    m_udScrollAlerts->setGeometry(twips(780), twips(3180), twips(300), twips(375));
    // UpDown starts at value 0 with a range of 0 to 10. Pages count from 1, so the limits and the
    // value are all set here, giving a single page until ShowAlertPage knows the number of alerts.
    m_udScrollAlerts->setMinimum(1);
    m_udScrollAlerts->setMaximum(1);
    m_udScrollAlerts->setValue(1);

    m_cmdRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    m_cmdRefresh->setGeometry(0, twips(3180), twips(735), twips(375));
    m_cmdRefresh->setFont(arial(8.25));
    setBackground(*m_cmdRefresh, RefreshBackground);

    m_lblMore = new QLabel(this);
    m_lblMore->setObjectName(QStringLiteral("lblMore"));
    m_lblMore->setGeometry(twips(1140), twips(3240), twips(795), twips(255));
    m_lblMore->setFont(arial(8.25));
    m_lblMore->setTextFormat(Qt::PlainText);

    // The procedure's text as it stands, in whole lines.
    m_lblFixedText = new WholeLineLabel(this);
    m_lblFixedText->setObjectName(QStringLiteral("lblFixedText"));
    m_lblFixedText->setGeometry(twips(30), twips(3600), twips(2160), twips(915));
    m_lblFixedText->setFont(arial(8.25));
    m_lblFixedText->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackground(*m_lblFixedText, systemColour(SystemColour::WindowBackground));
    {
        QPalette palette = m_lblFixedText->palette();
        palette.setColor(QPalette::WindowText, systemColour(SystemColour::WindowText));
        m_lblFixedText->setPalette(palette);
    }

    // RefreshAlerts empties the icon pictures but leaves the boxes' visibility alone. This
    // callback hides the box of a position the rules clear, which would otherwise stay on show
    // after a run with fewer alerts.
    m_run.rules().positionCleared = [this](qint16 position) { m_picAlertIcon[size_t(position)]->setVisible(false); };
    connect(m_udScrollAlerts, &UpDown::DownClick, this, &ctlQAV::udScrollAlerts_DownClick);
    connect(m_udScrollAlerts, &UpDown::UpClick, this, &ctlQAV::udScrollAlerts_UpClick);
    // The Refresh button acts on the press of a mouse button, not on a click.
    m_cmdRefresh->installEventFilter(this);
    m_lblFixedText->installEventFilter(this);

    // Comes last because the tab indexes are handed to the children, which must all exist by then.
    UserControl_Initialize();
}

ctlQAV::~ctlQAV()
{
    UserControl_Terminate();
}

void ctlQAV::UserControl_Initialize()
{
    Procedure proc = procedure(QStringLiteral("UserControl_Initialize"));
    proc.step(100, [&] { setTabIndexes(); });
    // Of the panel's children only the Refresh button is eligible.
    proc.step(110, [&] { installTabKeys({false, true}); });
}

// The start proper is separate from construction because it emits signals, and nothing can be
// connected to the panel's signals while its constructor is still running.
void ctlQAV::XtenderInit()
{
    Procedure proc = procedure(QStringLiteral("XtenderInit"));
    proc.step(100, [&] { Shared_Initialize(); });
}

void ctlQAV::Shared_Initialize()
{
    modSubroutines &db = state().database();
    Procedure proc = procedure(QStringLiteral("Shared_Initialize"));

    // The activePanel flag is common to the library's panels. A panel that finds it set marks the
    // refusal and asks to be closed before it reads the session or touches the connection. The
    // refusedPanel mark is needed later, when UserControl_Terminate must tell the refused panel
    // from the running one.
    bool refused = false;
    proc.step(100, [&] { refused = state().activePanel; });
    if (refused) {
        proc.step(110, [&] { state().refusedPanel = true; });
        proc.step(120, [&] { emit CloseSelf(); });
        return;
    }
    proc.step(130, [&] { state().activePanel = true; });
    proc.step(140, [&] { state().refusedPanel = false; });
    proc.step(150, [&] { db.EraseSysParams(); });

    QString server, database, user, password, levelText, userId;
    proc.step(220, [&] { server = sessionValue(QStringLiteral("lvSession.SQLHostName")); });
    proc.step(230, [&] { database = sessionValue(QStringLiteral("lvSession.SQLDatabase")); });
    proc.step(240, [&] { user = sessionValue(QStringLiteral("lvSession.SQLUserId")); });
    proc.step(250, [&] { password = sessionValue(QStringLiteral("lvSession.SQLUserPassword")); });
    proc.step(260, [&] { emit SetWindowTitle(QStringLiteral("Velquor")); });
    proc.step(270, [&] { levelText = sessionValue(QStringLiteral("lvSession.LevelSystem")); });
    proc.step(275, [&] { userId = sessionValue(QStringLiteral("lvSession.UserId")); });
    proc.step(280, [&] { m_scrollPosition = 1; });

    qint32 level = 0;
    proc.step(290, [&] { level = convert::roundToInt32(convert::leadingNumber(levelText)); });
    proc.step(300, [&] { db.CalculateAuthID(userId, database); });

    bool connected = false;
    proc.step(310, [&] { connected = db.InitializeConnection(server, database, user, password, level); });
    // Without a connection the start ends here: no notice is registered and no refresh runs. The
    // activePanel flag stays set until the panel is destroyed.
    if (!connected) {
        proc.step(330, [&] { emit CloseSelf(); });
        return;
    }
    proc.step(340, [&] { SetVisualMode(); });
    // Asks the host for the notice that NotifyListener acts on; other notice names are ignored
    // there.
    proc.step(350, [&] { emit RegisterForNotice(QStringLiteral("nNewId")); });
    proc.step(360, [&] { RefreshAlerts(true); });
}

// A refused panel takes back only its refusal. If panel A runs and panel B was refused, destroying
// B must leave activePanel set, or a third panel could start beside A. This runs from the
// destructor, where an escaping exception would end the program, hence the catch-all.
void ctlQAV::UserControl_Terminate()
{
    try {
        if (state().refusedPanel) {
            state().refusedPanel = false;
        } else {
            state().refusedPanel = false;
            state().activePanel = false;
        }
        emit CloseSelf();
    } catch (...) {
        // Destruction never shows a message.
    }
}

// Failures are ignored here, while the other procedures of the panel use the default handling.
void ctlQAV::DisableAlert(QVariant &pvSEQN)
{
    Procedure proc = procedure(QStringLiteral("DisableAlert"), Procedure::OnError::Ignore);
    proc.step(100, [&] { m_run.rules().DisableAlert(pvSEQN); });
}

void ctlQAV::NotifyListener(const QString &NoticeName, const QString &Arg1, const QString &, const QString &,
                            const QString &)
{
    Procedure proc = procedure(QStringLiteral("NotifyListener"));
    if (NoticeName != u"nNewId")
        return;
    // A new record starts on its first page. setValue emits nothing, so no click handler runs, and
    // m_scrollPosition has to be reset separately to agree with the spinner. The spinner stays
    // disabled until ShowAlertPage decides about it, which does not happen when there is no
    // current record.
    proc.step(150, [&] { m_udScrollAlerts->setValue(1); });
    proc.step(170, [&] { m_udScrollAlerts->setEnabled(false); });
    proc.step(180, [&] { m_scrollPosition = 1; });
    // An argument of "1" reruns the rules even for the record already shown; with another value
    // they run only if the record differs from m_lastId.
    if (Arg1 == u"1")
        proc.step(200, [&] { RefreshAlerts(true); });
    else
        proc.step(210, [&] { RefreshAlerts(false); });
}

void ctlQAV::cmdRefresh_MouseDown(Qt::MouseButton button)
{
    // Left and middle presses force the rules to run again for the same record; the other buttons
    // do nothing.
    Procedure proc = procedure(QStringLiteral("cmdRefresh_MouseDown"));
    if (button == Qt::LeftButton || button == Qt::MiddleButton)
        proc.step(140, [&] { RefreshAlerts(true); });
}

void ctlQAV::lblFixedText_DblClick()
{
    try {
        platform().messageBox(m_lblFixedText->text(), QStringLiteral("Overview text"), MessageIcon::Information,
                              MessageButtons::Ok);
    } catch (...) {
        // Errors here are ignored.
    }
}

bool ctlQAV::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cmdRefresh && event->type() == QEvent::MouseButtonPress)
        cmdRefresh_MouseDown(static_cast<QMouseEvent *>(event)->button());
    else if (watched == m_lblFixedText && event->type() == QEvent::MouseButtonDblClick)
        lblFixedText_DblClick();
    // The handlers above do not consume the event: the base filter decides, so the Refresh button
    // can still receive the press that started a refresh.
    return HostedControl::eventFilter(watched, event);
}

// A number of 0 or less empties the box. The "picture" property keeps the number beside the
// pixmap, which cannot tell it itself. Visibility is left to the callers.
void ctlQAV::setIconPicture(int index, int number)
{
    QLabel *box = m_picAlertIcon[size_t(index)];
    if (number > 0) {
        box->setPixmap(IconCatalogue::instance().picture(number));
        box->setProperty("picture", number);
    } else {
        box->setPixmap(QPixmap());
        box->setProperty("picture", 0);
    }
}

// Clears all six items first, so even a refresh that runs no rules must fill the page again;
// ShowAlertPage does this from the list that m_run kept from its last run. Paging therefore costs
// no new run of the rules and repeats no automatic action.
void ctlQAV::RefreshAlerts(bool force)
{
    Procedure proc = procedure(QStringLiteral("RefreshAlerts"));
    for (int i = 0; i < 6; ++i) {
        proc.step(110, [&] { m_detDetail[size_t(i)]->ClearAll(); });
        if (i < 5)
            proc.step(120, [&] { setIconPicture(i, 0); }); // its visibility stays
    }

    QString currentId;
    proc.step(160, [&] { currentId = sessionValue(QStringLiteral("lvSession.CurrentId")); });
    QString title;
    if (!currentId.isEmpty()) {
        title = QStringLiteral("ID ") + currentId;
        if (currentId != m_lastId || force) {
            proc.step(200, [&] { RefreshItems(currentId); });
            // Leaving before m_lastId is assigned means an interrupted run is not remembered as
            // done, and no member is used once the procedure is no longer alive.
            if (!proc.alive())
                return;
            m_lastId = currentId;
        }
        ShowAlertPage();
        if (!proc.alive())
            return;
        proc.step(500, [&] { m_lblFixedText->setText(m_run.fixedText(currentId)); });
    } else {
        // No current record: an information entry with the panel's version.
        ctlAlertDetail *item = m_detDetail[0];
        proc.step(510, [&] { item->setKeyValue(QStringLiteral("0")); });
        proc.step(520, [&] { item->setAlertType(QStringLiteral("ID")); });
        proc.step(530, [&] { item->setKeyword(QStringLiteral("No current iMIS record")); });
        proc.step(540, [&] { item->setToolTip(QStringLiteral("No current iMIS record")); });
        proc.step(550, [&] {
            item->setDescription(panelVersionText(QAV_VERSION_MAJOR, QAV_VERSION_MINOR, QAV_VERSION_REVISION));
        });
        proc.step(560, [&] { item->setIcon(49); });
        // The item's setIcon only stores the number and selects no picture, so the icon box has to
        // be given the same number itself.
        proc.step(570, [&] { setIconPicture(0, 49); });
        proc.step(580, [&] { item->setVisible(true); });
        title = QStringLiteral("No current ID");
        proc.step(610, [&] { m_lblFixedText->setText(QStringLiteral("...")); });
    }
    // The title goes out last, after the page is filled: a current ID of 1042 gives "ID 1042".
    proc.step(630, [&] { emit SetWindowTitle(title); });
}

// Automation follows the run directly and comes before ShowAlertPage, so message boxes and actions
// of flagged alerts happen while the visible items are still empty.
void ctlQAV::RefreshItems(const QString &currentId)
{
    Procedure proc = procedure(QStringLiteral("RefreshItems"));
    // Steps 100 to 120: the desktop's rules read, run and ordered.
    m_run.alertsOf(currentId, {}, proc);
    proc.step(130, [&] { AlertAutomation(); });
}

void ctlQAV::AlertAutomation()
{
    // In display order, each flagged alert of this run acts through the hidden
    // item, one after the other: the next is taken only when the previous one
    // has finished its boxes and actions.
    Procedure proc = procedure(QStringLiteral("AlertAutomation"));
    ctlAlertDetail *hidden = m_detDetail[5];
    // Walks all positions of the list and not only the page on view, so an alert on a later page
    // acts too. The loop ends early if the procedure dies during an alert's action.
    for (size_t position = 0; position < AlertList::Capacity && proc.alive(); ++position) {
        bool flagged = false;
        proc.step(130, [&] {
            const AlertOutput &entry = m_run.rules().alerts().entries[position];
            flagged = entry.bAutoAction || entry.bAutoClipboard || entry.bAutoPopup || entry.bPlaySound;
        });
        if (!flagged)
            continue;
        // SetAll replaces the previous alert's fields, flags included, and must precede
        // PerformAutomation, which reads the flags and texts from the item.
        proc.step(150, [&] { hidden->SetAll(m_run.rules().alerts().entries[position]); });
        proc.step(160, [&] { hidden->PerformAutomation(); });
    }
}

// The items reach this operation and FetchTaskCentreServerAlias by name through their container,
// so renaming either one breaks them without a compile error.
void ctlQAV::DoActionSQL(QString &psRunCommand)
{
    Procedure proc = procedure(QStringLiteral("DoActionSQL"));
    proc.step(100, [&] { state().database().Exec_SQL_No_Return(psRunCommand); });
}

int ctlQAV::sqlDialect()
{
    return int(state().database().connection().dialect());
}

// Looks the alias up as a CODE of the QAV_TASKCENTRE_SERVERS table and returns its SUBSTITUTE
// text. The alias enters the statement through sqlLiteral because it is a text value inside SQL.
QString ctlQAV::FetchTaskCentreServerAlias(QString &psServerAlias)
{
    Procedure proc = procedure(QStringLiteral("FetchTaskCentreServerAlias"));
    QString statement;
    QString definition;
    proc.step(100, [&] {
        statement = QStringLiteral("select SUBSTITUTE from Gen_Tables where TABLE_NAME = 'QAV_TASKCENTRE_SERVERS' "
                                   "and CODE = ")
                    + text::sqlLiteral(psServerAlias);
    });
    proc.step(110, [&] { definition = state().database().Exec_SQL_SP_String(statement); });
    return definition;
}

void ctlQAV::ShowAlertPage()
{
    // Reports under the name of its caller, RefreshAlerts, and its step numbers fall in the gap
    // that method leaves between 200 and 500.
    Procedure proc = procedure(QStringLiteral("RefreshAlerts"));
    const AlertList &alerts = m_run.rules().alerts();
    const PageDisplay page = pageDisplay(alerts.count, m_udScrollAlerts->value());
    proc.step(230, [&] { m_udScrollAlerts->setMinimum(1); });
    // The spinner and m_scrollPosition go back to 1 together, since the arrow handlers restore the
    // spinner from m_scrollPosition and would otherwise return to the old page.
    if (page.positionReset) {
        proc.step(250, [&] { m_udScrollAlerts->setValue(1); });
        proc.step(260, [&] { m_scrollPosition = 1; });
    }
    proc.step(290, [&] { m_udScrollAlerts->setMaximum(page.spinnerMaximum); });
    proc.step(300, [&] { m_udScrollAlerts->setEnabled(page.spinnerEnabled); });
    proc.step(310, [&] { m_lblMore->setText(page.moreText); });

    int first = page.first;
    const int pictures = IconCatalogue::instance().count();
    // Positions count from 1 and the array from 0: with page.first at 6, item 0 takes entries[5].
    // The loop stops after five items or at page.last, whichever comes first, so a short last page
    // leaves the remaining items cleared.
    for (int i = 0; i <= 4 && first <= page.last; ++i, ++first) {
        const AlertOutput &entry = alerts.entries[size_t(first - 1)];
        const int icon = entry.iIcon;
        proc.step(400, [&] { m_detDetail[size_t(i)]->SetAll(entry); });
        proc.step(410, [&] { m_detDetail[size_t(i)]->setVisible(true); });
        // Catalogue numbers run from 1 to the picture count. With 60 pictures, 60 is shown, while
        // 0 and 61 empty and hide the box, leaving the item itself visible.
        if (icon < 1 || icon > pictures) {
            proc.step(430, [&] { setIconPicture(i, 0); });
            proc.step(440, [&] { m_picAlertIcon[size_t(i)]->setVisible(false); });
        } else {
            proc.step(450, [&] { setIconPicture(i, icon); });
            proc.step(460, [&] { m_picAlertIcon[size_t(i)]->setVisible(true); });
        }
        // The items appear one by one.
        proc.step(490, [&] { platform().processEvents(); });
        if (!proc.alive())
            return;
    }
}

// The down arrow goes to the next page, although UpDown lowers its value for it. On page 2 of 3
// the spinner has already stepped to 1; it is set back to 2, then raised to 3. On page 1 the
// minimum stops the spinner's step, but the click still arrives and leads to page 2.
void ctlQAV::udScrollAlerts_DownClick()
{
    Procedure proc = procedure(QStringLiteral("udScrollAlerts_DownClick"));
    // Undo the spinner's own step: the direction is the panel's.
    proc.step(110, [&] { m_udScrollAlerts->setValue(m_scrollPosition); });
    if (m_udScrollAlerts->value() < m_udScrollAlerts->maximum()) {
        proc.step(130, [&] { m_udScrollAlerts->setValue(m_udScrollAlerts->value() + 1); });
        proc.step(140, [&] { RefreshAlerts(false); });
    }
    // Read back from the spinner instead of being computed, because the refresh may have reset the
    // page to 1.
    proc.step(150, [&] { m_scrollPosition = qint16(m_udScrollAlerts->value()); });
}

void ctlQAV::udScrollAlerts_UpClick()
{
    Procedure proc = procedure(QStringLiteral("udScrollAlerts_UpClick"));
    // The mirror of the down arrow: on page 2 of 3 the spinner has stepped up to 3, is set back to
    // 2 and then lowered to 1. On page 1 nothing is refreshed.
    proc.step(110, [&] { m_udScrollAlerts->setValue(m_scrollPosition); });
    if (m_udScrollAlerts->value() > 1) {
        proc.step(130, [&] { m_udScrollAlerts->setValue(m_udScrollAlerts->value() - 1); });
        proc.step(140, [&] { RefreshAlerts(false); });
    }
    proc.step(150, [&] { m_scrollPosition = qint16(m_udScrollAlerts->value()); });
}

// Chooses the look and, for some host versions, lifts the limit of one panel, which is why it runs
// after Shared_Initialize has set activePanel.
void ctlQAV::SetVisualMode()
{
    Procedure proc = procedure(QStringLiteral("SetVisualMode"));
    QString version;
    proc.step(100, [&] { version = sessionValue(QStringLiteral("lvSession.MasterVersion")); });

    // Five characters hold "4.41." whole, the final point included, so 4.41.2 matches while 4.31.2
    // falls to the next test and brings up the notice.
    const QString firstFive = version.left(5);
    QString mode;
    proc.step(110, [&] {
        if (firstFive == u"4.41.") {
            mode = QStringLiteral("4");
        } else if (version.left(2) == u"4.") {
            platform().messageBox(
                QStringLiteral("This version of QAV has not been\r\ntested on iMIS versions prior to 4.41.\r\n"
                               "The application may not perform correctly."),
                QStringLiteral("Unknown iMIS version"), MessageIcon::Information, MessageButtons::Ok);
            mode = QStringLiteral("4");
        } else {
            // The range test below compares text, not numbers. Version 10.6.3 gives "10.6.", which
            // sorts between the two bounds; "10.2." sorts before them and "20.1." after, and for
            // those activePanel stays set.
            mode = QStringLiteral("10");
            // Hosts of these versions may show several panels at once.
            if (QString::compare(firstFive, u"10.4.") >= 0 && QString::compare(firstFive, u"10.99") <= 0)
                state().activePanel = false;
        }
    });

    const bool classic = mode == u"4";
    const int appearance = classic ? 1 : 0;
    const QColor background = classic ? systemColour(SystemColour::ButtonFace) : PanelBackground;
    proc.step(240, [&] { setAppearance(this, appearance); });
    proc.step(250, [&] { setBackground(*this, background); });
    // The button takes the panel's background in both modes, replacing the colour the constructor
    // gave it.
    proc.step(260, [&] { setBackground(*m_cmdRefresh, background); });
    proc.step(270, [&] { setAppearance(m_lblMore, appearance); });
    proc.step(280, [&] { setAppearance(m_lblFixedText, appearance); });
    proc.step(290, [&] { setAppearance(m_cmdRefresh, appearance); });
}

void ctlQAV::resizeEvent(QResizeEvent *event)
{
    HostedControl::resizeEvent(event);
    UserControl_Resize();
}

void ctlQAV::UserControl_Resize()
{
    // A resize can arrive while the constructor is still creating the children, before there is a
    // label to measure.
    if (!m_lblFixedText)
        return;
    // Errors are passed over silently: each failing step is skipped.
    int w = int(std::nearbyint(double(width())));
    int h = int(std::nearbyint(double(height())));
    const QRect fixed = m_lblFixedText->geometry();
    // Keeps the label at least one pixel wide and high. With the label at left 2 and a panel 5
    // wide, w becomes 7 and the width below is 7 - 2 - 4 = 1.
    if (fixed.left() + 5 > w)
        w = fixed.left() + 5;
    if (fixed.top() + 5 > h)
        h = fixed.top() + 5;
    m_lblFixedText->resize(w - fixed.left() - 4, h - fixed.top() - 4);
    for (ctlAlertDetail *item : m_detDetail) {
        // Keeps the same margin of 4 pixels on the right. The hidden sixth item starts beyond the
        // panel's initial width, so its result is negative until the panel has been widened.
        const int itemWidth = w - item->x() - 4;
        if (itemWidth >= 0) // the item refuses a negative width and keeps its own
            item->resize(itemWidth, item->height());
    }
}

// The Refresh button comes first; the other children follow in their order.
void ctlQAV::setTabIndexes()
{
    // The running index gives Refresh 0, the items 1 to 6, the spinner 7, the icon boxes 8 to 12,
    // lblMore 13 and lblFixedText 14; a child inserted here shifts those after it.
    int index = 0;
    tabkeys::setTabIndex(m_cmdRefresh, index++);
    for (ctlAlertDetail *item : m_detDetail)
        tabkeys::setTabIndex(item, index++);
    tabkeys::setTabIndex(m_udScrollAlerts, index++);
    for (QLabel *icon : m_picAlertIcon)
        tabkeys::setTabIndex(icon, index++);
    tabkeys::setTabIndex(m_lblMore, index++);
    tabkeys::setTabIndex(m_lblFixedText, index++);
}

} // namespace qav
