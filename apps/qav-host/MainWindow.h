#pragma once

#include "platform/Platform.h"
#include "qav-host/ConnectionDialog.h"
#include "qav-host/Host.h"
#include "qav-host/RememberedConnection.h"

#include <QMainWindow>
#include <QPointer>

class QKeyEvent;
class QLabel;
class QMenu;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace qavhost {

class RecordList;
class RuleTools;

// The desktop host as staff use it: a searchable list of the database's
// records beside the alert panel, as the iMIS client shows a record beside
// its panes. The search box only filters the list; choosing a record in the
// list (click, Enter, the arrow keys) tells the panel that the current record
// changed; Refresh makes it run the rules again. The Tools menu opens the
// other hosted controls of the plug-in in windows of their own. Its own
// messages go through the same platform as the controls'.
//
// The window names the record that was chosen, and who works on which
// database, as soon as the record is chosen: the panel runs the rules first
// and shows the record's ID only then, so whatever pops up on its way (a
// record's automatic details) shows over the last record's alerts.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr const char *PanelName = "panel";

    MainWindow(Host &host, qav::ControlFactory &factory, qav::Platform &platform, QWidget *parent = nullptr);
    // Closes the controls it opened through the host, as a host does.
    ~MainWindow() override;

    // Connects with the values given, or asks for them when there are none
    // or they do not work.
    void start(const qav::ConnectionTarget &target);

    // Connects with these values: fills the host's session, loads the
    // records and starts the panel. Returns false with the reason.
    bool connectTo(const qav::ConnectionTarget &target, QString *error);

    // Makes the record with this ID current, as choosing it in the list does.
    void showRecord(const QString &id, bool force = false);

    // Makes the record current as choosing it in the list does; false when
    // the list does not hold it.
    bool selectRecord(const QString &id);

    QTableView *recordView() const;
    // The records the filter shows.
    int recordCount() const;

    // Connects as connectTo does and remembers the values once they worked.
    bool connectAndRemember(const DesktopConnection &values, QString *error,
                            const QString &settingsPath = defaultSettingsPath());

    // Opens a tool control by the script's name for it ("editor",
    // "preview"), or shows and raises the one that is open.
    void openTool(const QString &name);

    RuleTools &ruleTools() const { return *m_ruleTools; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ToolControl
    {
        const char *name;
        const char *className;
        const char *menuText;
    };
    static const ToolControl ToolControls[2];

    void createMenus(qav::ControlFactory &factory);
    void addRuleTools(QMenu *tools);
    void askForConnection();
    void showRecords(const QList<QPair<QString, QString>> &records);
    void startPanel();
    void closeControls();
    void openControl(const ToolControl &tool);
    void recordChosen(const QModelIndex &index);
    void filterChanged(const QString &text);
    void chooseFromSearch();
    void markCurrentRecord();
    void showRecordCount();
    void showChosenRecord();
    QString recordName(const QString &id) const;
    bool searchKey(QKeyEvent *event);
    void warn(const QString &message);

    Host &m_host;
    qav::Platform &m_platform;
    QLineEdit *m_search;
    RecordList *m_records;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_filter;
    QLabel *m_recordCount;
    QPointer<QLabel> m_chosenRecord; // on the panel's dock, which goes with the panel
    QString m_connection;            // who works on which database, once connected
    RuleTools *m_ruleTools;
};

} // namespace qavhost
