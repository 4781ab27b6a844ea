#pragma once

#include "ConnectionDialog.h"
#include "Host.h"
#include "Platform.h"

#include <QMainWindow>

class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace qavhost {

// The desktop host as staff use it: a searchable list of the database's
// records beside the alert panel, as the iMIS client shows a record beside
// its panes. Choosing a record tells the panel that the current record
// changed; Refresh makes it run the rules again. The Tools menu opens the
// other hosted controls of the plug-in in windows of their own. Its own
// messages go through the same platform as the controls'.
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
    void start(const ConnectionValues &values);

    // Connects with these values: fills the host's session, loads the
    // records and starts the panel. Returns false with the reason.
    bool connectTo(const ConnectionValues &values, QString *error);

    // Makes the record with this ID current, as choosing it in the list does.
    void showRecord(const QString &id, bool force = false);

    // Selects the record in the list (which makes it current); false when
    // the list does not hold it.
    bool selectRecord(const QString &id);

    QTableView *recordView() const { return m_records; }
    int recordCount() const;

private:
    void createMenus(qav::ControlFactory &factory);
    void askForConnection();
    void loadRecords(const QMap<QString, QString> &session);
    void startPanel();
    void openControl(const QString &name, const QString &className);
    void recordChosen();
    void warn(const QString &message);

    Host &m_host;
    qav::Platform &m_platform;
    QLineEdit *m_search;
    QTableView *m_records;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_filter;
};

} // namespace qavhost
