/*
 * Shows one page of catalogue pictures, chosen with a slider. The constructor first builds the
 * slider and a fixed row of picture and number labels, then sets the slider's range from the
 * catalogue and fills the first page; that order matters, because the later steps use the widgets.
 * Afterwards each change of the slider's value refills the same labels, so no widget is created or
 * removed while paging.
 */
#include "preview/ctlPreviewImages.h"

#include "hosting/TabKeys.h"
#include "icons/IconCatalogue.h"
#include "item/Design.h"
#include "item/SystemColours.h"

#include <QFrame>
#include <QLabel>
#include <QSlider>

namespace qav {

namespace {

const QColor PreviewBackground(255, 255, 248);

} // namespace

ctlPreviewImages::ctlPreviewImages(QWidget *parent) : HostedControl(QStringLiteral("ctlPreviewImages"), parent)
{
    createSurface();
    UserControl_Initialize();
}

void ctlPreviewImages::createSurface()
{
    resize(twips(8385), twips(1890));
    setBackground(*this, PreviewBackground);
    setCursor(Qt::ArrowCursor);

    m_sldPictureNum = new QSlider(Qt::Horizontal, this);
    m_sldPictureNum->setObjectName(QStringLiteral("sldPictureNum"));
    m_sldPictureNum->setGeometry(twips(120), twips(60), twips(8175), twips(510));
    m_sldPictureNum->setTickPosition(QSlider::TicksBelow);
    m_sldPictureNum->setSingleStep(1);
    m_sldPictureNum->setPageStep(5);
    tabkeys::setTabIndex(m_sldPictureNum, 0);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twips(60), twips(660), twips(8235), twips(1155));
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    setBackground(*frame, systemColour(SystemColour::WindowBackground));
    tabkeys::setTabIndex(frame, 1);

    // Each slot is 540 twips wide, so the pictures touch one another. The last one (i = 14) starts
    // at 60 + 7560 = 7620 and ends at 8160, still inside the frame's 8235; more slots need a wider
    // frame.
    for (int i = 0; i < Slots; ++i) {
        QLabel *picture = new QLabel(frame);
        picture->setObjectName(QStringLiteral("picThis(%1)").arg(i));
        picture->setGeometry(twips(60 + 540 * i), twips(180), twips(540), twips(540));
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        picture->setProperty("picture", 0);
        tabkeys::setTabIndex(picture, 2 + i);
        m_picThis[size_t(i)] = picture;

        QLabel *number = new QLabel(frame);
        number->setObjectName(QStringLiteral("lblNum(%1)").arg(i));
        number->setGeometry(twips(120 + 540 * i), twips(780), twips(435), twips(255));
        number->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        number->setTextFormat(Qt::PlainText);
        // Numbers follow all the pictures in the tab order: slider 0, frame 1, pictures 2 to 16,
        // numbers 17 to 31.
        tabkeys::setTabIndex(number, 2 + Slots + i);
        m_lblNum[size_t(i)] = number;
    }
}

void ctlPreviewImages::UserControl_Initialize()
{
    Procedure proc = procedure(QStringLiteral("UserControl_Initialize"));
    proc.step(100, [&] { installTabKeys({false, true}); });
    proc.step(110, [&] { m_sldPictureNum->setMinimum(1); });
    // Rounds up, so a partly filled last page can be reached: 31 pictures give (31 + 14) / 15 = 3
    // pages.
    proc.step(120, [&] { m_sldPictureNum->setMaximum(pageCount(IconCatalogue::instance().count())); });
    proc.step(130, [&] { m_sldPictureNum->setValue(1); });
    // Called directly because the signal is connected only below; setting the range and the value
    // above therefore refills nothing.
    proc.step(140, [&] { sldPictureNum_Change(); });
    connect(m_sldPictureNum, &QSlider::valueChanged, this, &ctlPreviewImages::sldPictureNum_Change);
}

void ctlPreviewImages::XtenderInit()
{
    Procedure proc = procedure(QStringLiteral("XtenderInit"));
    proc.step(100, [&] { Shared_Initialize(); });
}

void ctlPreviewImages::Shared_Initialize()
{
    // The preview needs nothing from the host.
}

void ctlPreviewImages::sldPictureNum_Change()
{
    Procedure proc = procedure(QStringLiteral("sldPictureNum_Change"));
    const IconCatalogue &catalogue = IconCatalogue::instance();
    int first = 0;
    // Pages and pictures both count from 1: page 1 starts at 15 - 14 = 1, page 2 at 30 - 14 = 16.
    proc.step(100, [&] { first = Slots * m_sldPictureNum->value() - (Slots - 1); });
    for (int i = 0; i < Slots; ++i) {
        const int n = first + i;
        QLabel *picture = m_picThis[size_t(i)];
        QLabel *number = m_lblNum[size_t(i)];
        if (n <= catalogue.count()) {
            proc.step(110, [&] {
                picture->setPixmap(catalogue.picture(n));
                picture->setProperty("picture", n);
            });
            proc.step(120, [&] { number->setText(QString::number(n)); });
        } else {
            // Slots past the catalogue's end must be cleared, as the labels still hold the page
            // shown before. With 31 pictures, page 3 fills one slot and clears fourteen; a
            // "picture" property of 0 marks an empty slot.
            proc.step(130, [&] {
                picture->setPixmap(QPixmap());
                picture->setProperty("picture", 0);
            });
            proc.step(140, [&] { number->setText(QStringLiteral("-")); });
        }
    }
}

} // namespace qav
