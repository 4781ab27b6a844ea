#pragma once

#include "generated/qavdetail_export.h"
#include "platform/AlertOutput.h"
#include "platform/Platform.h"
#include "platform/Procedure.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPixmap;
class QPushButton;

// One alert, as the panel shows it: an action button, a copy button, a
// picture and a keyword label. Everything else about the alert (details,
// tooltips, clipboard text, action, automation flags) is held in properties.
//
// The panel fills an item with SetAll or property by property and empties it
// with ClearAll. Every setter keeps its side effects on the visible elements;
// a failing step is passed over and the setter goes on, except where a setter
// says otherwise.
//
// A staff member works with the item by pointer: a right-button release on any
// element opens the context menu, the buttons perform the action and copy the
// clipboard text, the label and a double-click zoom into the details. The
// item's SQL action and TaskCentre server lookup are asked of the object that
// contains it, by operation name ("DoActionSQL", "FetchTaskCentreServerAlias"),
// so the item depends on no container's type.
class QAVDETAIL_EXPORT ctlAlertDetail : public QWidget
{
    Q_OBJECT
    // In the order of the item's interface (QAVImage, being assign-only, is
    // the invokable setQAVImage).
    Q_PROPERTY(qint32 Seqn READ Seqn WRITE setSeqn)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisibleElements)
    Q_PROPERTY(qint16 Icon READ Icon WRITE setIcon)
    Q_PROPERTY(QString Keyword READ Keyword WRITE setKeyword)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
    Q_PROPERTY(QString TitleText READ TitleText WRITE setTitleText)
    Q_PROPERTY(QString AlertType READ AlertType WRITE setAlertType)
    Q_PROPERTY(QString KeyValue READ KeyValue WRITE setKeyValue)
    Q_PROPERTY(QString Description READ Description WRITE setDescription)
    Q_PROPERTY(qint16 Rank READ Rank WRITE setRank)
    Q_PROPERTY(QString ClipboardText READ ClipboardText WRITE setClipboardText)
    Q_PROPERTY(QString ClipboardDescription READ ClipboardDescription WRITE setClipboardDescription)
    Q_PROPERTY(QString ActionText READ ActionText WRITE setActionText)
    Q_PROPERTY(QString ActionDescription READ ActionDescription WRITE setActionDescription)
    Q_PROPERTY(QString ActionType READ ActionType WRITE setActionType)
    Q_PROPERTY(bool AutoPopup READ AutoPopup WRITE setAutoPopup)
    Q_PROPERTY(bool AutoClipboard READ AutoClipboard WRITE setAutoClipboard)
    Q_PROPERTY(bool AutoAction READ AutoAction WRITE setAutoAction)
    Q_PROPERTY(bool PlaySound READ PlaySound WRITE setPlaySound)
    Q_PROPERTY(QString ImisUser READ ImisUser WRITE setImisUser)

public:
    static constexpr const char *ClassName = "QAVDetail.ctlAlertDetail";
    static constexpr const char *LibraryName = "QAVDetail";
    static constexpr const char *DefaultTitle = "QAVDetail";

    // The item asks the source for its window-system services at each use,
    // so a container whose platform changes while the item lives (the panel,
    // when its host sets another) gives a source that follows the change.
    ctlAlertDetail(QWidget *parent, qav::PlatformSource platform);
    // One platform for the item's life, which the container keeps alive as
    // long as the item; a null platform means the real window system
    // (QtPlatform).
    explicit ctlAlertDetail(QWidget *parent = nullptr, qav::Platform *platform = nullptr);

    qav::Platform &platform() const { return m_platform(); }
    void setPlatform(qav::Platform *platform);
    void setPlatform(qav::PlatformSource platform);

    Q_INVOKABLE void ClearAll();
    // Copies the record's fields into the properties through their setters;
    // keeps no reference to the record.
    Q_INVOKABLE void SetAll(const AlertOutput &aoOutput);
    Q_INVOKABLE qint16 Test();
    // Copies, pops up, acts and beeps, each as its flag says.
    Q_INVOKABLE void PerformAutomation();

    qint32 Seqn() const { return m_lSeqn; }
    void setSeqn(qint32 lSeqn);

    // The visibility of the four elements. Showing or hiding the item as a
    // whole is QWidget::setVisible, which belongs to the container.
    bool Visible() const { return m_bVisible; }
    void setVisibleElements(bool bVisible);

    // Makes picAlert show the picture; the item keeps no other copy.
    Q_INVOKABLE void setQAVImage(const QPixmap &pImage);

    // The alert's number in the icon catalogue; it selects no picture here.
    qint16 Icon() const { return m_iIcon; }
    void setIcon(qint16 iIcon);

    QString Keyword() const { return m_sKeyword; }
    void setKeyword(const QString &sKeyword);

    QString ToolTipText() const { return m_sTooltipText; }
    void setToolTipText(const QString &sTooltipText);

    // An empty title takes the keyword of the moment.
    QString TitleText() const { return m_sTitleText; }
    void setTitleText(const QString &sTitleText);

    QString AlertType() const { return m_sAlertType; }
    void setAlertType(const QString &sAlertType);

    QString KeyValue() const { return m_sKeyValue; }
    void setKeyValue(const QString &sKeyValue);

    QString Description() const { return m_sDescription; }
    void setDescription(const QString &sDescription);

    qint16 Rank() const { return m_iRank; }
    void setRank(qint16 iRank);

    // Stored without leading and trailing spaces; sets up cmdClip. Unlike the
    // other setters it passes a failure on: throws qav::Error.
    QString ClipboardText() const { return m_sClipboardText; }
    void setClipboardText(const QString &sClipboardText);

    QString ClipboardDescription() const { return m_sClipboardDescription; }
    void setClipboardDescription(const QString &sClipboardDescription);

    // Stored without leading and trailing spaces; sets up cmdAction.
    QString ActionText() const { return m_sActionText; }
    void setActionText(const QString &sActionText);

    QString ActionDescription() const { return m_sActionDescription; }
    void setActionDescription(const QString &sActionDescription);

    // "SQL", "TaskCentre" or "Launch" once assigned; empty before.
    QString ActionType() const { return m_sActionType; }
    void setActionType(const QString &sActionType);

    bool AutoPopup() const { return m_bAutoPopup; }
    void setAutoPopup(bool bAutoPopup);

    bool AutoClipboard() const { return m_bAutoClipboard; }
    void setAutoClipboard(bool bAutoClipboard);

    bool AutoAction() const { return m_bAutoAction; }
    void setAutoAction(bool bAutoAction);

    bool PlaySound() const { return m_bPlaySound; }
    void setPlaySound(bool bPlaySound);

    // The iMIS user on whose behalf the alert is shown; set only by a container.
    QString ImisUser() const { return m_sImisUser; }
    void setImisUser(const QString &sImisUser);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    enum class Element { Background, Action, Clip, Picture, Keyword };

    void createElements();
    void setUpButton(qav::Procedure &procedure, const QPointer<QPushButton> &button, bool hasText);
    void showMessage(const QString &text) noexcept;
    // A failure handler that shows the layout "<description> in
    // QAVDetail.ctlAlertDetail.<procedure> / Line <n> / Source <source>".
    qav::Procedure::FailureHandler lineReport(const QString &procedure);
    qav::Procedure standardProcedure(const QString &procedure);

    void pointerReleased(Element element, Qt::MouseButton button);
    void pointerDoubleClicked(Element element, Qt::MouseButton button);

    void ShowPopupMenu();
    void ZoomDetails();
    void CopyToClipboard();
    void PerformAction();

    qav::PlatformSource m_platform;
    qav::ErrorReporter m_reporter; // the library's standard error report
    // The element whose double-click is being delivered: its closing release
    // adds nothing.
    std::optional<Element> m_doubleClicked;

    // The elements are reachable by name from outside, so a host can delete
    // them; the setters then fail on them instead of crashing.
    QPointer<QPushButton> m_cmdAction;
    QPointer<QPushButton> m_cmdClip;
    QPointer<QLabel> m_picAlert;
    QPointer<QLabel> m_lblKeyword;
    QPointer<QMenu> m_mnuContext;
    QPointer<QAction> m_mnuContextZoom;
    QPointer<QAction> m_mnuContextClipboard;
    QPointer<QAction> m_mnuContextAction;
    QPointer<QAction> m_mnuContextCancel;

    qint32 m_lSeqn = 0;
    bool m_bVisible = false;
    qint16 m_iIcon = 0;
    QString m_sKeyword;
    QString m_sTooltipText;
    QString m_sTitleText;
    QString m_sAlertType;
    QString m_sKeyValue;
    QString m_sDescription;
    qint16 m_iRank = 0;
    QString m_sClipboardText;
    QString m_sClipboardDescription;
    QString m_sActionText;
    QString m_sActionDescription;
    QString m_sActionType;
    bool m_bAutoPopup = false;
    bool m_bAutoClipboard = false;
    bool m_bAutoAction = false;
    bool m_bPlaySound = false;
    QString m_sImisUser;
};
