#pragma once

#include "generated/qav_export.h"
#include "hosting/HostedControl.h"

#include <array>

class QFrame;
class QLabel;
class QSlider;

namespace qav {

// The icon preview: rule authors page through the icon catalogue fifteen
// pictures at a time, each with its number under it, to choose the numbers
// that their rules give their alerts. It needs no database and no host value.
class QAV_EXPORT ctlPreviewImages : public HostedControl
{
    Q_OBJECT

public:
    static constexpr const char *ClassName = "QAV.ctlPreviewImages";
    static constexpr int Slots = 15;

    explicit ctlPreviewImages(QWidget *parent = nullptr);

    Q_INVOKABLE void XtenderInit() override;

    // The number of pages for a number of pictures.
    static int pageCount(int pictures) { return (pictures + Slots - 1) / Slots; }

private:
    void createSurface();
    void UserControl_Initialize();
    void Shared_Initialize();
    void sldPictureNum_Change();

    QSlider *m_sldPictureNum = nullptr;
    std::array<QLabel *, Slots> m_picThis{};
    std::array<QLabel *, Slots> m_lblNum{};
};

} // namespace qav
