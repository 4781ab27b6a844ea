#include "ctlAlertDetail.h"

#include "ItemProcedure.h"
#include "QtPlatform.h"
#include "Design.h"
#include "SystemColours.h"

#include <QAction>
#include <qdrawutil.h>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

using qav::Error;
using qav::ItemProcedure;
using qav::SystemColour;
using qav::systemColour;
using qav::arial;
using qav::twips;

namespace {

const QString Source = QStringLiteral("QAVDetail");

// Backgrounds go into the palette under the widget's own background role, so
// that they can be read back from there.
void setBackground(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(widget.backgroundRole(), colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// Only the space character counts; tabs and line breaks belong to the text.
QString trimSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.sliced(first, last - first);
}

template <typename T>
T &element(const QPointer<T> &pointer)
{
    if (!pointer)
        throw Error(qav::errors::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"), Source);
    return *pointer;
}

// A push button whose face shows its background colour exactly, whatever the
// style: styles such as Fusion shade the palette's button colour into a
// gradient and native ones ignore it, while the item's buttons signal their
// state by that colour. The face is filled with the colour of the background
// role, framed with a plain three-dimensional edge, and the style draws the
// caption and the focus.
class GraphicalButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        painter.fillRect(rect(), palette().color(backgroundRole()));
        const bool sunken = isDown() || isChecked();
        if (!isFlat() || sunken)
            qDrawWinButton(&painter, rect(), palette(), sunken, nullptr);

        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = rect().adjusted(2, 2, -2, -2);
        if (sunken)
            option.rect.translate(1, 1);
        painter.drawControl(QStyle::CE_PushButtonLabel, option);

        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(3, 3, -3, -3);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

QPixmap defaultPicture(const QWidget &widget)
{
    QPixmap picture =
        widget.style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, &widget).pixmap(32, 32);
    if (picture.isNull()) {
        picture = QPixmap(32, 32);
        picture.fill(systemColour(SystemColour::ThreeDHighlight));
    }
    return picture;
}

} // namespace

ctlAlertDetail::ctlAlertDetail(QWidget *parent, qav::Platform *platform)
    : QWidget(parent), m_platform(platform ? platform : &qav::QtPlatform::instance())
{
    createElements();
    // The pointer handling of the item (its buttons, picture, label,
    // background and context menu) is attached here, before the first ClearAll.
    ClearAll();
}

void ctlAlertDetail::setPlatform(qav::Platform *platform)
{
    m_platform = platform ? platform : &qav::QtPlatform::instance();
}

void ctlAlertDetail::createElements()
{
    // No layout: the elements keep their designed places whatever the size.
    resize(twips(2160), twips(615));
    setBackground(*this, systemColour(SystemColour::WindowBackground));

    m_cmdAction = new GraphicalButton(QStringLiteral("!"), this);
    m_cmdAction->setObjectName(QStringLiteral("cmdAction"));
    m_cmdAction->setGeometry(0, 0, twips(255), twips(315));
    m_cmdAction->setFont(arial(9, true));
    setBackground(*m_cmdAction, systemColour(SystemColour::ThreeDHighlight));

    m_cmdClip = new GraphicalButton(QStringLiteral("C"), this);
    m_cmdClip->setObjectName(QStringLiteral("cmdClip"));
    m_cmdClip->setGeometry(0, twips(300), twips(255), twips(315));
    m_cmdClip->setFont(arial(9));
    setBackground(*m_cmdClip, systemColour(SystemColour::ThreeDHighlight));

    m_picAlert = new QLabel(this);
    m_picAlert->setObjectName(QStringLiteral("picAlert"));
    m_picAlert->setGeometry(twips(300), twips(60), twips(480), twips(480));
    m_picAlert->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackground(*m_picAlert, systemColour(SystemColour::WindowBackground));
    m_picAlert->setPixmap(defaultPicture(*this));
    m_picAlert->hide();

    m_lblKeyword = new QLabel(this);
    m_lblKeyword->setObjectName(QStringLiteral("lblKeyword"));
    m_lblKeyword->setGeometry(twips(840), 0, twips(1275), twips(615));
    m_lblKeyword->setFont(arial(8.25));
    m_lblKeyword->setWordWrap(true);
    m_lblKeyword->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keywords come from the alert rules and are shown as written.
    m_lblKeyword->setTextFormat(Qt::PlainText);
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
}

void ctlAlertDetail::showMessage(const QString &text) noexcept
{
    try {
        m_platform->messageBox(text, QLatin1String(DefaultTitle), qav::MessageIcon::None, qav::MessageButtons::Ok);
    } catch (...) {
        // A message that cannot be shown is dropped; the procedure goes on.
    }
}

void ctlAlertDetail::ClearAll()
{
    // Visible goes first: the buttons' own setters then keep them hidden, so
    // a cleared item shows only its background.
    ItemProcedure procedure;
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
    ItemProcedure procedure;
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
    ItemProcedure procedure;
    procedure.step(100, [&] { m_bVisible = bVisible; });
    procedure.step(110, [&] { element(m_cmdAction).setVisible(bVisible); });
    procedure.step(120, [&] { element(m_cmdClip).setVisible(bVisible); });
    procedure.step(130, [&] { element(m_picAlert).setVisible(bVisible); });
    procedure.step(140, [&] { element(m_lblKeyword).setVisible(bVisible); });
}

void ctlAlertDetail::setQAVImage(const QPixmap &pImage)
{
    ItemProcedure procedure([this](const Error &error, int line) {
        showMessage(error.description() + QStringLiteral("\r\nin QAVDetail.ctlAlertDetail.Image at line ")
                    + QString::number(line));
    });
    procedure.step(100, [&] { element(m_picAlert).setPixmap(pImage); });
}

void ctlAlertDetail::setIcon(qint16 iIcon)
{
    ItemProcedure procedure([this](const Error &error, int line) {
        showMessage(error.description() + QStringLiteral("\r\nin QAVDetail.ctlAlertDetail.Icon \r\nLine ")
                    + QString::number(line) + QStringLiteral("\r\nSource ") + error.source());
    });
    procedure.step(100, [&] { m_iIcon = iIcon; });
}

void ctlAlertDetail::setKeyword(const QString &sKeyword)
{
    ItemProcedure procedure;
    procedure.step(100, [&] { m_sKeyword = sKeyword; });
    procedure.step(110, [&] { element(m_lblKeyword).setText(sKeyword); });
}

void ctlAlertDetail::setToolTipText(const QString &sTooltipText)
{
    ItemProcedure procedure;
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
    ItemProcedure procedure([](const Error &error, int line) {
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
    ItemProcedure procedure;
    procedure.step(100, [&] {
        m_sClipboardDescription =
            sClipboardDescription.isEmpty() ? QStringLiteral("Clipboard text available") : sClipboardDescription;
    });
    procedure.step(110, [&] { element(m_cmdClip).setToolTip(m_sClipboardDescription); });
}

void ctlAlertDetail::setActionText(const QString &sActionText)
{
    ItemProcedure procedure;
    procedure.step(100, [&] { m_sActionText = trimSpaces(sActionText); });
    setUpButton(procedure, m_cmdAction, !m_sActionText.isEmpty());
}

void ctlAlertDetail::setActionDescription(const QString &sActionDescription)
{
    ItemProcedure procedure;
    procedure.step(100, [&] {
        m_sActionDescription = sActionDescription.isEmpty() ? QStringLiteral("Action available") : sActionDescription;
    });
    procedure.step(110, [&] { element(m_cmdAction).setToolTip(m_sActionDescription); });
}

void ctlAlertDetail::setActionType(const QString &sActionType)
{
    // Only the first letter decides; whatever is not SQL or TaskCentre is
    // started as a program.
    const QString kind = trimSpaces(sActionType).left(1).toUpper();
    if (kind == u"S")
        m_sActionType = QStringLiteral("SQL");
    else if (kind == u"T")
        m_sActionType = QStringLiteral("TaskCentre");
    else
        m_sActionType = QStringLiteral("Launch");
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

void ctlAlertDetail::setUpButton(ItemProcedure &procedure, const QPointer<QPushButton> &button, bool hasText)
{
    // A button with something to do shows on the window background; one
    // without is hidden and disabled on the 3-D highlight (a later Visible
    // true shows it again, still disabled).
    const SystemColour background = hasText ? SystemColour::WindowBackground : SystemColour::ThreeDHighlight;
    procedure.step(110, [&] { element(button).setVisible(hasText); });
    procedure.step(120, [&] { element(button).setEnabled(hasText); });
    procedure.step(130, [&] { setBackground(element(button), systemColour(background)); });
}
