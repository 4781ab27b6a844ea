#include "item/ctlAlertDetail.h"

#include "item/ActionText.h"
#include "item/Design.h"
#include "item/GraphicalButton.h"
#include "item/ItemActions.h"
#include "item/QtPlatform.h"
#include "item/SystemColours.h"
#include "item/WholeLineLabel.h"
#include "platform/ActionKind.h"
#include "platform/TextRules.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

using qav::Error;
using qav::MessageButtons;
using qav::MessageIcon;
using Procedure = qav::Procedure;
using qav::arial;
using qav::setBackground;
using qav::SystemColour;
using qav::systemColour;
using qav::twips;

namespace {

const QString Source = QStringLiteral("QAVDetail");
const QString Object = QStringLiteral("ctlAlertDetail");

using qav::text::trimSpaces; // only the space character counts

template <typename T>
T &element(const QPointer<T> &pointer)
{
    if (!pointer)
        throw Error(qav::errors::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"),
                    Source);
    return *pointer;
}

// The picture that picAlert holds until a container gives it one: a plain
// square of the window background. The panel draws each alert's icon in a box
// of its own just beside it, so anything drawn here would peep out around the
// panel's icon.
QPixmap defaultPicture()
{
    QPixmap picture(32, 32);
    picture.fill(systemColour(SystemColour::WindowBackground));
    return picture;
}

} // namespace

ctlAlertDetail::ctlAlertDetail(QWidget *parent, qav::Platform *platform)
    : ctlAlertDetail(parent, qav::fixedPlatform(platform ? *platform : qav::QtPlatform::instance()))
{
}

ctlAlertDetail::ctlAlertDetail(QWidget *parent, qav::PlatformSource platform)
    : QWidget(parent),
      m_platform(std::move(platform)),
      m_reporter([this]() -> qav::Platform & { return this->platform(); }, QLatin1String(LibraryName),
                 QLatin1String(DefaultTitle))
{
    createElements();
    // The pointer handling of the item (its buttons, picture, label,
    // background and context menu) is attached here, before the first ClearAll.
    ClearAll();
}

void ctlAlertDetail::setPlatform(qav::Platform *platform)
{
    m_platform = qav::fixedPlatform(platform ? *platform : qav::QtPlatform::instance());
}

void ctlAlertDetail::setPlatform(qav::PlatformSource platform)
{
    m_platform = std::move(platform);
}

void ctlAlertDetail::createElements()
{
    // No layout: the elements keep their designed places whatever the size.
    resize(twips(2160), twips(615));
    setBackground(*this, systemColour(SystemColour::WindowBackground));

    m_cmdAction = new qav::GraphicalButton(QStringLiteral("!"), this);
    m_cmdAction->setObjectName(QStringLiteral("cmdAction"));
    m_cmdAction->setGeometry(0, 0, twips(255), twips(315));
    m_cmdAction->setFont(arial(9, true));
    setBackground(*m_cmdAction, systemColour(SystemColour::ThreeDHighlight));

    m_cmdClip = new qav::GraphicalButton(QStringLiteral("C"), this);
    m_cmdClip->setObjectName(QStringLiteral("cmdClip"));
    m_cmdClip->setGeometry(0, twips(300), twips(255), twips(315));
    m_cmdClip->setFont(arial(9));
    setBackground(*m_cmdClip, systemColour(SystemColour::ThreeDHighlight));

    m_picAlert = new QLabel(this);
    m_picAlert->setObjectName(QStringLiteral("picAlert"));
    m_picAlert->setGeometry(twips(300), twips(60), twips(480), twips(480));
    m_picAlert->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackground(*m_picAlert, systemColour(SystemColour::WindowBackground));
    m_picAlert->setPixmap(defaultPicture());
    m_picAlert->hide();

    // Keywords come from the alert rules and are shown as written, in whole
    // lines.
    m_lblKeyword = new qav::WholeLineLabel(this);
    m_lblKeyword->setObjectName(QStringLiteral("lblKeyword"));
    m_lblKeyword->setGeometry(twips(840), 0, twips(1275), twips(615));
    m_lblKeyword->setFont(arial(8.25));
    setBackground(*m_lblKeyword, systemColour(SystemColour::WindowBackground));
    QPalette palette = m_lblKeyword->palette();
    palette.setColor(m_lblKeyword->foregroundRole(), systemColour(SystemColour::WindowText));
    m_lblKeyword->setPalette(palette);

    m_mnuContext = new QMenu(this);
    m_mnuContext->setObjectName(QStringLiteral("mnuContext"));
    const auto addEntry = [this](const char *name, const QString &caption) {
        QAction *action = m_mnuContext->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    m_mnuContextZoom = addEntry("mnuContextZoom", QStringLiteral("&Zoom details"));
    m_mnuContextClipboard = addEntry("mnuContextClipboard", QStringLiteral("Clipboard"));
    m_mnuContextAction = addEntry("mnuContextAction", QStringLiteral("Perform &action"));
    m_mnuContextCancel = addEntry("mnuContextCancel", QStringLiteral("Cancel"));
    // The menu's handlers pass over their errors silently, as the procedures
    // they run do.
    connect(m_mnuContextZoom, &QAction::triggered, this, &ctlAlertDetail::ZoomDetails);
    connect(m_mnuContextClipboard, &QAction::triggered, this, &ctlAlertDetail::CopyToClipboard);
    connect(m_mnuContextAction, &QAction::triggered, this, &ctlAlertDetail::PerformAction);

    // Every release on every element reaches the item once: the labels'
    // events are taken here instead of passing on to the background, and the
    // buttons, disabled ones included, never pass theirs on.
    for (QWidget *element : {static_cast<QWidget *>(m_cmdAction.data()), static_cast<QWidget *>(m_cmdClip.data()),
                             static_cast<QWidget *>(m_picAlert.data()), static_cast<QWidget *>(m_lblKeyword.data())}) {
        element->installEventFilter(this);
        element->setAttribute(Qt::WA_NoMousePropagation);
    }
}

void ctlAlertDetail::showMessage(const QString &text) noexcept
{
    try {
        platform().messageBox(text, QLatin1String(DefaultTitle), qav::MessageIcon::None, qav::MessageButtons::Ok);
    } catch (...) {
        // A message that cannot be shown is dropped; the procedure goes on.
    }
}

void ctlAlertDetail::ClearAll()
{
    // Visible goes first: the buttons' own setters then keep them hidden, so
    // a cleared item shows only its background.
    Procedure procedure;
    procedure.step(100, [&] { setVisibleElements(false); });
    procedure.step(110, [&] { setSeqn(0); });
    procedure.step(120, [&] { setAlertType(QString()); });
    procedure.step(130, [&] { setKeyValue(QString()); });
    procedure.step(140, [&] { setRank(0); });
    procedure.step(150, [&] { setIcon(-1); });
    procedure.step(160, [&] { setKeyword(QString()); });
    // Not empty, so that the zoom stays offered.
    procedure.step(170, [&] { setDescription(QStringLiteral(". . .")); });
    procedure.step(180, [&] { setToolTipText(QString()); });
    procedure.step(190, [&] { setTitleText(QString()); });
    procedure.step(200, [&] { setClipboardText(QString()); });
    procedure.step(210, [&] { setClipboardDescription(QString()); });
    procedure.step(220, [&] { setActionText(QString()); });
    procedure.step(230, [&] { setActionDescription(QString()); });
    procedure.step(240, [&] { setAutoPopup(false); });
    procedure.step(250, [&] { setAutoClipboard(false); });
    procedure.step(260, [&] { setAutoAction(false); });
}

void ctlAlertDetail::SetAll(const AlertOutput &aoOutput)
{
    // Through the setters, so that every side effect takes place. The title
    // follows the keyword so that an empty title takes the new keyword, and
    // Visible comes last so that both buttons show, disabled where they have
    // nothing to do.
    Procedure procedure;
    procedure.step(100, [&] { setSeqn(aoOutput.lSeqn); });
    procedure.step(110, [&] { setAlertType(aoOutput.sEventType); });
    procedure.step(120, [&] { setKeyValue(aoOutput.sKeyValue); });
    procedure.step(130, [&] { setRank(aoOutput.iRank); });
    procedure.step(140, [&] { setIcon(aoOutput.iIcon); });
    procedure.step(150, [&] { setKeyword(aoOutput.sKeyword); });
    procedure.step(160, [&] { setDescription(aoOutput.sDescription); });
    procedure.step(170, [&] { setToolTipText(aoOutput.sTooltipText); });
    procedure.step(180, [&] { setTitleText(aoOutput.sTitleText); });
    procedure.step(190, [&] { setClipboardText(aoOutput.sClipboardText); });
    procedure.step(200, [&] { setClipboardDescription(aoOutput.sClipboardDescription); });
    procedure.step(210, [&] { setActionText(aoOutput.sActionText); });
    procedure.step(220, [&] { setActionDescription(aoOutput.sActionDescription); });
    procedure.step(230, [&] { setActionType(aoOutput.sActionType); });
    procedure.step(240, [&] { setAutoPopup(aoOutput.bAutoPopup); });
    procedure.step(250, [&] { setAutoClipboard(aoOutput.bAutoClipboard); });
    procedure.step(260, [&] { setAutoAction(aoOutput.bAutoAction); });
    procedure.step(270, [&] { setPlaySound(aoOutput.bPlaySound); });
    procedure.step(280, [&] { setVisibleElements(true); });
}

qint16 ctlAlertDetail::Test()
{
    return 1;
}

void ctlAlertDetail::setSeqn(qint32 lSeqn)
{
    m_lSeqn = lSeqn;
}

void ctlAlertDetail::setVisibleElements(bool bVisible)
{
    Procedure procedure;
    procedure.step(100, [&] { m_bVisible = bVisible; });
    procedure.step(110, [&] { element(m_cmdAction).setVisible(bVisible); });
    procedure.step(120, [&] { element(m_cmdClip).setVisible(bVisible); });
    procedure.step(130, [&] { element(m_picAlert).setVisible(bVisible); });
    procedure.step(140, [&] { element(m_lblKeyword).setVisible(bVisible); });
}

void ctlAlertDetail::setQAVImage(const QPixmap &pImage)
{
    Procedure procedure([this](const Error &error, int line) {
        showMessage(error.description() + QStringLiteral("\r\nin QAVDetail.ctlAlertDetail.Image at line ")
                    + QString::number(line));
    });
    procedure.step(100, [&] { element(m_picAlert).setPixmap(pImage); });
}

void ctlAlertDetail::setIcon(qint16 iIcon)
{
    Procedure procedure([this](const Error &error, int line) {
        showMessage(error.description() + QStringLiteral("\r\nin QAVDetail.ctlAlertDetail.Icon \r\nLine ")
                    + QString::number(line) + QStringLiteral("\r\nSource ") + error.source());
    });
    procedure.step(100, [&] { m_iIcon = iIcon; });
}

void ctlAlertDetail::setKeyword(const QString &sKeyword)
{
    Procedure procedure;
    procedure.step(100, [&] { m_sKeyword = sKeyword; });
    procedure.step(110, [&] { element(m_lblKeyword).setText(sKeyword); });
}

void ctlAlertDetail::setToolTipText(const QString &sTooltipText)
{
    Procedure procedure;
    procedure.step(100, [&] { m_sTooltipText = sTooltipText; });
    procedure.step(110, [&] { element(m_picAlert).setToolTip(sTooltipText); });
    procedure.step(120, [&] { element(m_lblKeyword).setToolTip(sTooltipText); });
}

void ctlAlertDetail::setTitleText(const QString &sTitleText)
{
    m_sTitleText = sTitleText.isEmpty() ? m_sKeyword : sTitleText;
}

void ctlAlertDetail::setAlertType(const QString &sAlertType)
{
    m_sAlertType = sAlertType;
}

void ctlAlertDetail::setKeyValue(const QString &sKeyValue)
{
    m_sKeyValue = sKeyValue;
}

void ctlAlertDetail::setDescription(const QString &sDescription)
{
    m_sDescription = sDescription;
}

void ctlAlertDetail::setRank(qint16 iRank)
{
    m_iRank = iRank;
}

void ctlAlertDetail::setClipboardText(const QString &sClipboardText)
{
    // The one setter that tells its caller about a failure.
    Procedure procedure([](const Error &error, int line) {
        throw Error(error.number(),
                    QStringLiteral("In module QAVDetail.ctlAlertDetail.ClipboardText line ") + QString::number(line)
                        + QStringLiteral(", Reason (") + error.description() + QStringLiteral(").\r\n"),
                    error.source());
    });
    procedure.step(100, [&] { m_sClipboardText = trimSpaces(sClipboardText); });
    setUpButton(procedure, m_cmdClip, !m_sClipboardText.isEmpty());
}

void ctlAlertDetail::setClipboardDescription(const QString &sClipboardDescription)
{
    Procedure procedure;
    procedure.step(100, [&] {
        m_sClipboardDescription
            = sClipboardDescription.isEmpty() ? QStringLiteral("Clipboard text available") : sClipboardDescription;
    });
    procedure.step(110, [&] { element(m_cmdClip).setToolTip(m_sClipboardDescription); });
}

void ctlAlertDetail::setActionText(const QString &sActionText)
{
    Procedure procedure;
    procedure.step(100, [&] { m_sActionText = trimSpaces(sActionText); });
    setUpButton(procedure, m_cmdAction, !m_sActionText.isEmpty());
}

void ctlAlertDetail::setActionDescription(const QString &sActionDescription)
{
    Procedure procedure;
    procedure.step(100, [&] {
        m_sActionDescription = sActionDescription.isEmpty() ? QStringLiteral("Action available") : sActionDescription;
    });
    procedure.step(110, [&] { element(m_cmdAction).setToolTip(m_sActionDescription); });
}

void ctlAlertDetail::setActionType(const QString &sActionType)
{
    m_sActionType = qav::action::typeName(qav::action::kindOf(sActionType));
}

void ctlAlertDetail::setAutoPopup(bool bAutoPopup)
{
    m_bAutoPopup = bAutoPopup;
}

void ctlAlertDetail::setAutoClipboard(bool bAutoClipboard)
{
    m_bAutoClipboard = bAutoClipboard;
}

void ctlAlertDetail::setAutoAction(bool bAutoAction)
{
    m_bAutoAction = bAutoAction;
}

void ctlAlertDetail::setPlaySound(bool bPlaySound)
{
    m_bPlaySound = bPlaySound;
}

void ctlAlertDetail::setImisUser(const QString &sImisUser)
{
    m_sImisUser = sImisUser;
}

void ctlAlertDetail::setUpButton(Procedure &procedure, const QPointer<QPushButton> &button, bool hasText)
{
    // A button with something to do shows on the window background; one
    // without is hidden and disabled on the 3-D highlight (a later Visible
    // true shows it again, still disabled).
    const SystemColour background = hasText ? SystemColour::WindowBackground : SystemColour::ThreeDHighlight;
    procedure.step(110, [&] { element(button).setVisible(hasText); });
    procedure.step(120, [&] { element(button).setEnabled(hasText); });
    procedure.step(130, [&] { setBackground(element(button), systemColour(background)); });
}

// Pointer handling ---------------------------------------------------------

bool ctlAlertDetail::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);

    Element element;
    if (watched == m_cmdAction)
        element = Element::Action;
    else if (watched == m_cmdClip)
        element = Element::Clip;
    else if (watched == m_picAlert)
        element = Element::Picture;
    else if (watched == m_lblKeyword)
        element = Element::Keyword;
    else
        return QWidget::eventFilter(watched, event);

    auto *mouse = static_cast<QMouseEvent *>(event);
    const bool isButton = element == Element::Action || element == Element::Clip;
    if (isButton && !static_cast<QWidget *>(watched)->isEnabled())
        return true; // disabled buttons react to nothing
    if (type == QEvent::MouseButtonPress) {
        // A new press starts a new gesture: a double-click whose last release
        // never came (a modal box took it) must not swallow the next release.
        m_doubleClicked.reset();
        return !isButton; // a button shows itself pressed
    }
    if (type == QEvent::MouseButtonDblClick)
        pointerDoubleClicked(element, mouse->button());
    else
        pointerReleased(element, mouse->button());
    // A left release on a button also lets the button draw itself raised.
    return !(isButton && mouse->button() == Qt::LeftButton);
}

void ctlAlertDetail::mousePressEvent(QMouseEvent *event)
{
    m_doubleClicked.reset();
    QWidget::mousePressEvent(event);
}

void ctlAlertDetail::mouseReleaseEvent(QMouseEvent *event)
{
    pointerReleased(Element::Background, event->button());
}

void ctlAlertDetail::mouseDoubleClickEvent(QMouseEvent *event)
{
    pointerDoubleClicked(Element::Background, event->button());
}

void ctlAlertDetail::pointerReleased(Element element, Qt::MouseButton button)
{
    // The release that ends a double-click adds nothing to it.
    if (m_doubleClicked == element) {
        m_doubleClicked.reset();
        return;
    }
    m_doubleClicked.reset();
    if (button == Qt::RightButton) {
        ShowPopupMenu();
        return;
    }
    // Any other button counts as the left one.
    switch (element) {
    case Element::Action: PerformAction(); break;
    case Element::Clip: CopyToClipboard(); break;
    case Element::Keyword: ZoomDetails(); break;
    case Element::Picture:
    case Element::Background: break;
    }
}

void ctlAlertDetail::pointerDoubleClicked(Element element, Qt::MouseButton button)
{
    m_doubleClicked = element;
    if (button == Qt::RightButton)
        return;
    if (element == Element::Picture || element == Element::Keyword || element == Element::Background)
        ZoomDetails();
}

// Menu, zoom and clipboard --------------------------------------------------

Procedure::FailureHandler ctlAlertDetail::lineReport(const QString &procedure)
{
    return [this, procedure](const Error &error, int line) {
        showMessage(error.description() + QStringLiteral("\r\nin QAVDetail.ctlAlertDetail.") + procedure
                    + QStringLiteral(" \r\nLine ") + QString::number(line) + QStringLiteral("\r\nSource ")
                    + error.source());
    };
}

Procedure ctlAlertDetail::standardProcedure(const QString &procedure)
{
    return qav::guardedProcedure(this, m_reporter, Object, procedure);
}

void ctlAlertDetail::ShowPopupMenu()
{
    Procedure proc(lineReport(QStringLiteral("ShowPopupMenu")));
    proc.guard(this);
    proc.step(100, [&] { element(m_mnuContextAction).setEnabled(!m_sActionText.isEmpty()); });
    proc.step(110, [&] { element(m_mnuContextClipboard).setEnabled(!m_sClipboardText.isEmpty()); });
    proc.step(120, [&] { element(m_mnuContextZoom).setEnabled(!m_sDescription.isEmpty()); });

    QList<QAction *> actions;
    int chosen = -1;
    proc.step(130, [&] {
        actions = element(m_mnuContext).actions();
        QList<qav::MenuEntry> entries;
        for (const QAction *action : actions)
            entries.append({action->text(), action->isEnabled()});
        chosen = platform().popupMenu(entries, QCursor::pos());
    });
    proc.step(140, [&] {
        if (chosen >= 0 && chosen < actions.size() && actions.at(chosen))
            actions.at(chosen)->trigger();
    });
}

void ctlAlertDetail::ZoomDetails()
{
    Procedure proc;
    proc.guard(this);
    proc.step(100, [&] {
        platform().messageBox(qav::action::zoomText(m_sDescription, m_iRank), m_sTitleText, MessageIcon::Information,
                              MessageButtons::Ok);
    });
}

void ctlAlertDetail::CopyToClipboard()
{
    // The item shows the window text colour while the copy runs; each pause
    // lets that show. The text is read at the moment it is put on the
    // clipboard, and an empty text is copied as an empty text.
    Procedure proc;
    proc.guard(this);
    proc.step(100, [&] { setBackground(*this, systemColour(SystemColour::WindowText)); });
    proc.step(110, [&] { platform().processEvents(); });
    proc.step(120, [&] { platform().clearClipboard(); });
    proc.step(130, [&] { platform().processEvents(); });
    proc.step(140, [&] { platform().setClipboardText(m_sClipboardText); });
    proc.step(150, [&] { platform().processEvents(); });
    proc.step(160, [&] { setBackground(*this, systemColour(SystemColour::WindowBackground)); });
}

// Actions -------------------------------------------------------------------

void ctlAlertDetail::PerformAction()
{
    Procedure proc(lineReport(QStringLiteral("PerformAction")));
    proc.guard(this);
    QString command;
    proc.step(100, [&] { command = m_sActionText; });
    if (command.isEmpty() || !proc.alive())
        return;

    // Made as the kind starts: the TaskCentre kind keeps the item's platform
    // of that moment for its last pause, which may come after the item is gone.
    const auto actions = [this] { return qav::ItemActions(*this, m_platform, m_reporter); };
    bool launched = false;
    const bool replaceId = m_sAlertType == u"ID";
    // The stored type is a kind's name, or empty while it was never assigned.
    using qav::action::Kind;
    using qav::action::typeName;
    if (m_sActionType == typeName(Kind::Sql)) {
        proc.step(120, [&] {
            command = qav::action::sqlStatement(command, m_sKeyValue, replaceId, actions().containerDialect());
        });
        proc.step(130, [&] { launched = actions().DoActionParentSQL(command); });
    } else if (m_sActionType == typeName(Kind::TaskCentre)) {
        proc.step(140, [&] { launched = actions().DoActionTaskCentre(command); });
    } else if (m_sActionType == typeName(Kind::Launch)) {
        proc.step(150, [&] { launched = actions().DoActionLaunch(command, replaceId); });
    } else {
        proc.step(160, [&] { showMessage(QStringLiteral("Unknown ActionType value")); });
    }

    proc.step(170, [&] {
        if (launched) {
            platform().messageBox(QStringLiteral("The action was launched successfully."),
                                  QStringLiteral("Action launched"), MessageIcon::None, MessageButtons::Ok);
        } else {
            platform().messageBox(QStringLiteral("An error occurred trying to perform the action."),
                                  QStringLiteral("Action error"), MessageIcon::Exclamation, MessageButtons::Ok);
        }
    });
}

// Automation ----------------------------------------------------------------

void ctlAlertDetail::PerformAutomation()
{
    // The copy comes first, so that the clipboard holds the text while the
    // details are open; the beep comes after every box has been closed.
    Procedure proc = standardProcedure(QStringLiteral("PerformAutomation"));
    if (m_bAutoClipboard)
        proc.step(100, [&] { CopyToClipboard(); });
    if (proc.alive() && m_bAutoPopup)
        proc.step(110, [&] { ZoomDetails(); });
    if (proc.alive() && m_bAutoAction)
        proc.step(120, [&] { PerformAction(); });
    if (proc.alive() && m_bPlaySound)
        proc.step(130, [&] { platform().beep(); });
}
