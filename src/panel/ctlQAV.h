#pragma once

#include "engine/AlertRun.h"
#include "generated/qav_export.h"
#include "hosting/HostedControl.h"

#include <QString>
#include <QVariant>

#include <array>

class QLabel;
class QPushButton;
class ctlAlertDetail;

namespace qav {

class UpDown;

// The alert panel that the host shows beside the record a staff member looks
// at: it runs the alert rules for the record's iMIS ID and shows the alerts,
// ranked, five at a time.
class QAV_EXPORT ctlQAV : public HostedControl
{
    Q_OBJECT

public:
    static constexpr const char *ClassName = "QAV.ctlQAV";

    explicit ctlQAV(QWidget *parent = nullptr);
    ~ctlQAV() override;

    Q_INVOKABLE void NotifyListener(const QString &NoticeName, const QString &Arg1, const QString &Arg2,
                                    const QString &Arg3, const QString &Arg4);
    Q_INVOKABLE void XtenderInit() override;
    Q_INVOKABLE void DisableAlert(QVariant &pvSEQN);

    // Services for the alert items on the panel, which find them by name.
    // Runs an alert's SQL action as written; any rows are discarded.
    Q_INVOKABLE void DoActionSQL(QString &psRunCommand);
    // The server definition ("server;user;password") of a TaskCentre alias, or
    // an empty text.
    Q_INVOKABLE QString FetchTaskCentreServerAlias(QString &psServerAlias);
    // Whose rules read the statements that DoActionSQL runs (a sql::Dialect),
    // so that an item puts its key value into an action's text as that server
    // reads it.
    Q_INVOKABLE int sqlDialect();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UserControl_Initialize();
    void Shared_Initialize();
    void UserControl_Terminate();
    void UserControl_Resize();
    void SetVisualMode();
    void RefreshAlerts(bool force);
    void RefreshItems(const QString &currentId);
    void AlertAutomation();
    void ShowAlertPage();
    void udScrollAlerts_DownClick();
    void udScrollAlerts_UpClick();
    void cmdRefresh_MouseDown(Qt::MouseButton button);
    void lblFixedText_DblClick();
    void setIconPicture(int index, int number);

    void setTabIndexes();

    AlertRun m_run; // the alert list and the run of the rules that fills it

    std::array<ctlAlertDetail *, 6> m_detDetail{};
    std::array<QLabel *, 5> m_picAlertIcon{};
    UpDown *m_udScrollAlerts = nullptr;
    QPushButton *m_cmdRefresh = nullptr;
    QLabel *m_lblMore = nullptr;
    QLabel *m_lblFixedText = nullptr;

    qint16 m_scrollPosition = 0; // 1-based number of the first alert shown
    QString m_lastId;            // the ID for which the rules last ran
};

} // namespace qav
