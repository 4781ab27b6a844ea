#include "qav-host/MainWindow.h"

#include "data/Connection.h"
#include "platform/Error.h"
#include "qav-host/RecordList.h"
#include "qav-host/RememberedConnection.h"
#include "qav-host/RuleTools.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace qavhost {

namespace {

// The session value with the current record's ID. The window keeps no copy of its own, so the
// list's highlight and Refresh both read it from here.
const QString CurrentIdKey = QStringLiteral("lvSession.CurrentId");

} // namespace

// The controls that the Tools menu opens in windows of their own.
const MainWindow::ToolControl MainWindow::ToolControls[] = {
    {"editor", "QAV.ctlEditQAV", "Alert rule &editor"},
    {"preview", "QAV.ctlPreviewImages", "Icon &preview"},
};

namespace {

// The records that the host lists: ID and name from the iMIS table Name.
QList<QPair<QString, QString>> readRecords(const qav::ConnectionTarget &target)
{
    // This connection serves the one query. A qav::Error is not caught here but in connectTo,
    // which turns it into a message.
    qav::Connection connection;
    qav::ConnectionSettings settings;
    settings.target = target;
    settings.applicationName = QStringLiteral("qav-host records");
    connection.open(settings);
    QList<QPair<QString, QString>> records;
    for (const qav::SqlResult &result :
         connection.execute(QStringLiteral("select ID, FULL_NAME from Name order by ID"))) {
        // value() gives a default SqlValue for a column that a row lacks, so a short row needs no
        // check.
        for (const QList<qav::SqlValue> &row : result.rows)
            records.append({row.value(0).toDisplayText(), row.value(1).toDisplayText()});
    }
    connection.close();
    return records;
}

// Who works on which database, as the window's title names it: "MANAGER on
// IMIS at sqlite:/srv/imis.db (SQL user qav)". Never the password.
QString connectionText(const qav::ConnectionTarget &target)
{
    QString text = QStringLiteral("%1 on %2 at %3").arg(target.imisUser, target.database, target.server);
    if (!target.sqlUser.isEmpty())
        text += QStringLiteral(" (SQL user %1)").arg(target.sqlUser);
    return text;
}

} // namespace

MainWindow::MainWindow(Host &host, qav::ControlFactory &factory, qav::Platform &platform, QWidget *parent)
    : QMainWindow(parent),
      m_host(host),
      m_platform(platform),
      m_search(new QLineEdit(this)),
      m_records(new RecordList(this)),
      m_model(new QStandardItemModel(0, 2, this)),
      m_filter(new QSortFilterProxyModel(this)),
      m_recordCount(new QLabel(this)),
      m_ruleTools(new RuleTools(host, platform, this))
{
    setWindowTitle(QStringLiteral("QAV: iMIS records"));
    m_model->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name")});
    m_filter->setSourceModel(m_model);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_filter->setFilterKeyColumn(-1); // the ID or the name

    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Find a record by ID or name"));
    m_search->setClearButtonEnabled(true);
    m_records->setObjectName(QStringLiteral("records"));
    m_records->setModel(m_filter);
    m_records->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_records->setSelectionMode(QAbstractItemView::SingleSelection);
    m_records->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_records->verticalHeader()->hide();
    m_records->horizontalHeader()->setStretchLastSection(true);
    m_records->setSortingEnabled(true);
    m_records->sortByColumn(0, Qt::AscendingOrder);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(m_search);
    layout->addWidget(m_records);
    setCentralWidget(central);
    resize(720, 520);
    // A permanent widget keeps the count when a menu shows its tips.
    m_recordCount->setObjectName(QStringLiteral("recordCount"));
    statusBar()->addPermanentWidget(m_recordCount);

    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &MainWindow::filterChanged);
    connect(m_search, &QLineEdit::returnPressed, this, &MainWindow::chooseFromSearch);
    connect(m_records, &RecordList::chosen, this, &MainWindow::recordChosen);
    connect(m_ruleTools, &RuleTools::status, this, [this](const QString &text) { statusBar()->showMessage(text); });
    createMenus(factory);
}

MainWindow::~MainWindow()
{
    // The host must outlive this window. The controls end here, before QMainWindow deletes its
    // children, among them the dock that holds the panel's window.
    closeControls();
}

void MainWindow::createMenus(qav::ControlFactory &factory)
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Connect…"), this, &MainWindow::askForConnection);
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu *record = menuBar()->addMenu(QStringLiteral("&Record"));
    // The ID is read when the action fires, not when the menu is built, and the forced notice goes
    // out even though the record is the same.
    QAction *refresh = record->addAction(QStringLiteral("&Refresh alerts"), this,
                                         [this] { showRecord(m_host.sessionValue(CurrentIdKey), true); });
    refresh->setShortcut(QKeySequence::Refresh);

    // Only the controls that the plug-in offers.
    const QStringList offered = factory.classNames();
    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    // The actions keep a reference to their entry, which stays valid because the table is static.
    for (const ToolControl &tool : ToolControls) {
        if (offered.contains(QLatin1String(tool.className)))
            tools->addAction(QString::fromUtf8(tool.menuText), this, [this, &tool] { openControl(tool); });
    }
    addRuleTools(tools);
    tools->menuAction()->setVisible(!tools->actions().isEmpty());
}

bool MainWindow::connectTo(const qav::ConnectionTarget &target, QString *error)
{
    const QString problem = connectionProblem(target);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    // The records come through the values that the controls will be handed.
    const QMap<QString, QString> session = qavconnection::sessionValues(target);
    QList<QPair<QString, QString>> records;
    try {
        records = readRecords(qavconnection::connectionTarget(session));
    } catch (const qav::Error &e) {
        *error
            = QStringLiteral("Cannot connect with the server \"%1\", the database \"%2\" and the SQL user \"%3\": %4")
                  .arg(target.server, target.database, target.sqlUser, e.description());
        return false;
    }

    // The controls of the old session end before the new one starts, so that
    // each starts again under the new login (the editor checks its access).
    QList<const ToolControl *> reopen;
    for (const ToolControl &tool : ToolControls) {
        if (ControlSite *site = m_host.site(QLatin1String(tool.name)); site && site->window()->isVisible())
            reopen.append(&tool);
    }
    closeControls();
    for (auto it = session.cbegin(); it != session.cend(); ++it)
        m_host.setSessionValue(it.key(), it.value());
    m_connection = connectionText(qavconnection::connectionTarget(session));
    showRecords(records);
    const QString current = m_host.sessionValue(CurrentIdKey);
    startPanel();
    if (!current.isEmpty() && !selectRecord(current))
        m_host.setSessionValue(CurrentIdKey, QString());
    showChosenRecord();
    for (const ToolControl *tool : reopen)
        openControl(*tool);
    return true;
}

void MainWindow::closeControls()
{
    for (const ToolControl &tool : ToolControls)
        m_host.destroyControl(QLatin1String(tool.name));
    m_host.destroyControl(QLatin1String(PanelName));
    // findChildren returns a separate list, so deleting the docks does not disturb the loop. The
    // panel's control has been ended by then.
    for (QDockWidget *dock : findChildren<QDockWidget *>())
        delete dock;
}

bool MainWindow::selectRecord(const QString &id)
{
    // The search covers the whole model, not the filtered view, so a record that the search box
    // hides can still be made current. Unlike recordChosen, this sends the notice even if the
    // record is current already.
    if (m_model->findItems(id, Qt::MatchExactly, 0).isEmpty())
        return false;
    showRecord(id);
    return true;
}

// Enter in the search box chooses the record the list marks, or else the first
// it shows, and hands the keyboard to the list.
void MainWindow::chooseFromSearch()
{
    // filterChanged removes the mark when the filter hides the current record. Say 1001 is current
    // and the typed text hides it: Enter then takes the first row shown.
    const QModelIndex marked = m_records->currentIndex();
    const QModelIndex index = marked.isValid() ? marked : m_filter->index(0, 0);
    // With no match the focus stays in the search box, ready for another try.
    if (!index.isValid())
        return;
    m_records->setFocus();
    recordChosen(index);
}

void MainWindow::filterChanged(const QString &text)
{
    // The text is matched literally, so a dot or an asterisk has no special meaning. The mark and
    // the count depend on the filtered rows and are updated afterwards.
    m_filter->setFilterFixedString(text);
    markCurrentRecord();
    showRecordCount();
}

// Highlights the current record where the filter shows it, and nothing where
// it hides it.
void MainWindow::markCurrentRecord()
{
    const QString current = m_host.sessionValue(CurrentIdKey);
    QItemSelectionModel *selection = m_records->selectionModel();
    const QList<QStandardItem *> items
        = current.isEmpty() ? QList<QStandardItem *>() : m_model->findItems(current, Qt::MatchExactly, 0);
    // mapFromSource gives an invalid index for a row the filter hides, so a hidden record, an
    // unknown ID and no current record all end in the same branch below.
    const QModelIndex index = items.isEmpty() ? QModelIndex() : m_filter->mapFromSource(items.first()->index());
    if (!index.isValid()) {
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    // Setting the current row through the selection model does not emit RecordList::chosen, so
    // marking a record never notifies the controls again.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_records->scrollTo(index);
}

void MainWindow::showRecordCount()
{
    const int all = m_model->rowCount();
    const int shown = m_filter->rowCount();
    // With 40 records loaded and 3 matching, the label reads "3 of 40 records"; with all of them
    // shown, "40 records".
    m_recordCount->setText(shown == all ? QStringLiteral("%1 records").arg(all)
                                        : QStringLiteral("%1 of %2 records").arg(shown).arg(all));
}

void MainWindow::showRecords(const QList<QPair<QString, QString>> &records)
{
    // Removing the rows keeps the column headers, which clear() would drop as well. The search
    // text stays in force, so the new records appear filtered.
    m_model->removeRows(0, m_model->rowCount());
    for (const auto &[id, name] : records)
        m_model->appendRow({new QStandardItem(id), new QStandardItem(name)});
    m_records->resizeColumnToContents(0);
    showRecordCount();
}

QTableView *MainWindow::recordView() const
{
    return m_records;
}

int MainWindow::recordCount() const
{
    return m_filter->rowCount();
}

void MainWindow::startPanel()
{
    // One panel per host window, docked at its designed size.
    m_host.destroyControl(QLatin1String(PanelName));
    for (QDockWidget *dock : findChildren<QDockWidget *>())
        delete dock;
    QString error;
    if (!m_host.createControl(QLatin1String(PanelName), QStringLiteral("QAV.ctlQAV"), &error, Host::Shown::ByCaller)) {
        statusBar()->showMessage(error);
        return;
    }
    ControlSite *site = m_host.site(QLatin1String(PanelName));
    auto *dock = new QDockWidget(QStringLiteral("Alerts"), this);
    dock->setObjectName(QStringLiteral("alerts"));
    // The panel's own title ("ID 1001") where a host shows it: on its dock.
    connect(site->window(), &QWidget::windowTitleChanged, dock, &QDockWidget::setWindowTitle);
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // Above the panel, the record that the host asked it for.
    auto *docked = new QWidget(dock);
    auto *column = new QVBoxLayout(docked);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_chosenRecord = new QLabel(docked);
    m_chosenRecord->setObjectName(QStringLiteral("chosenRecord"));
    m_chosenRecord->setTextFormat(Qt::PlainText);
    m_chosenRecord->setContentsMargins(4, 2, 4, 2);
    QFont bold = m_chosenRecord->font();
    bold.setBold(true);
    m_chosenRecord->setFont(bold);
    // One line as wide as the panel, so that the panel stays where it is.
    m_chosenRecord->setFixedWidth(site->control()->width());
    m_chosenRecord->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(m_chosenRecord);
    column->addWidget(site->window(), 1);
    site->window()->setFixedWidth(site->control()->width());
    dock->setWidget(docked);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    showChosenRecord();
    QMetaObject::invokeMethod(site->control(), "XtenderInit", Qt::DirectConnection);
    m_host.processPendingCloses();
}

void MainWindow::showRecord(const QString &id, bool force)
{
    m_host.setSessionValue(CurrentIdKey, id);
    showChosenRecord();
    m_host.deliverNotice(QStringLiteral("nNewId"), {force ? QStringLiteral("1") : QStringLiteral("0")});
    m_host.processPendingCloses();
    markCurrentRecord();
}

QString MainWindow::recordName(const QString &id) const
{
    const QList<QStandardItem *> items = m_model->findItems(id, Qt::MatchExactly, 0);
    return items.isEmpty() ? QString() : m_model->item(items.first()->row(), 1)->text();
}

// Before the panel hears of it: the panel shows its record's ID only after the
// record's rules have run and acted.
void MainWindow::showChosenRecord()
{
    const QString id = m_host.sessionValue(CurrentIdKey);
    const QString record = id.isEmpty() ? QString() : QStringList{id, recordName(id)}.join(u' ').trimmed();
    if (m_connection.isEmpty())
        setWindowTitle(QStringLiteral("QAV: iMIS records"));
    else if (record.isEmpty())
        setWindowTitle(QStringLiteral("QAV: ") + m_connection);
    else
        setWindowTitle(QStringLiteral("QAV: %1 \u2013 %2").arg(record, m_connection));
    if (m_chosenRecord) {
        const QString text = record.isEmpty() ? QStringLiteral("No record chosen") : record;
        m_chosenRecord->setToolTip(text);
        m_chosenRecord->setText(
            m_chosenRecord->fontMetrics().elidedText(text, Qt::ElideRight, m_chosenRecord->contentsRect().width()));
        m_chosenRecord->repaint(); // now, not after the rules
    }
}

void MainWindow::recordChosen(const QModelIndex &index)
{
    // The index belongs to m_filter. Taking column 0 of its row gives the ID even when the click
    // was on the name.
    const QString id = m_filter->index(index.row(), 0).data().toString();
    // Choosing the record that is current already changes nothing.
    if (!id.isEmpty() && id != m_host.sessionValue(CurrentIdKey))
        showRecord(id);
}

void MainWindow::openControl(const ToolControl &tool)
{
    const QString name = QLatin1String(tool.name);
    if (ControlSite *site = m_host.site(name)) {
        if (site->window()->isVisible()) {
            site->window()->raise();
            site->window()->activateWindow();
            return;
        }
        m_host.destroyControl(name); // closed, and not yet destroyed
    }
    QString error;
    if (!m_host.createControl(name, QLatin1String(tool.className), &error, Host::Shown::ByCaller)) {
        warn(error);
        return;
    }
    ControlSite *site = m_host.site(name);
    QWidget *window = site->window();
    // The host's name for the window until the control gives its own; the
    // surface has its designed size, so the window does not offer to resize.
    window->setWindowTitle(QString::fromUtf8(tool.menuText).remove(u'&'));
    window->setFixedSize(site->control()->size());
    window->installEventFilter(this);
    window->move(geometry().topRight() + QPoint(16, 0));
    QMetaObject::invokeMethod(site->control(), "XtenderInit", Qt::DirectConnection);
    m_host.processPendingCloses();
    if (m_host.site(name)) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void MainWindow::openTool(const QString &name)
{
    // A name that is not in the table opens nothing and reports nothing.
    for (const ToolControl &tool : ToolControls) {
        if (name == QLatin1String(tool.name))
            openControl(tool);
    }
}

void MainWindow::addRuleTools(QMenu *tools)
{
    tools->addSeparator();
    QAction *survey
        = tools->addAction(QStringLiteral("&Survey the rules over the records"), m_ruleTools, &RuleTools::survey);
    survey->setObjectName(QStringLiteral("surveyRules"));
    QAction *exportRules = tools->addAction(QStringLiteral("E&xport the rules…"), this, [this] {
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export the rules"), QStringLiteral("rules.json"),
            QStringLiteral("Rules (*.json);;T-SQL script (*.sql)"), nullptr, QFileDialog::DontConfirmOverwrite);
        // The name is empty when the user cancels the dialog.
        if (!file.isEmpty())
            m_ruleTools->exportRules(file);
    });
    exportRules->setObjectName(QStringLiteral("exportRules"));
    QAction *importRules = tools->addAction(QStringLiteral("&Import rules…"), this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Import rules"), QString(),
                                                          QStringLiteral("Rules (*.json);;All files (*)"));
        if (!file.isEmpty())
            m_ruleTools->importRules(file);
    });
    importRules->setObjectName(QStringLiteral("importRules"));
}

// Down in the search box goes on into the list: to the record it marks, or
// else to the first it shows, which Enter then chooses. Moving into the list
// chooses nothing.
bool MainWindow::searchKey(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Down || event->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (m_filter->rowCount() == 0)
        return true;
    if (!m_records->currentIndex().isValid())
        m_records->selectionModel()->setCurrentIndex(m_filter->index(0, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_records->setFocus(Qt::TabFocusReason);
    return true;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress && searchKey(static_cast<QKeyEvent *>(event)))
        return true;
    // A tool window closed with its close button ends its control, as a host
    // ends a control whose form closes; the menu starts a new one.
    if (event->type() == QEvent::Close) {
        for (const ToolControl &tool : ToolControls) {
            const QString name = QLatin1String(tool.name);
            ControlSite *site = m_host.site(name);
            if (site && site->window() == watched)
                QTimer::singleShot(0, this, [this, name, window = QPointer<QWidget>(site->window())] {
                    if (ControlSite *still = m_host.site(name);
                        still && window && still->window() == window && !window->isVisible())
                        m_host.destroyControl(name);
                });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::start(const qav::ConnectionTarget &target)
{
    QString error;
    // A blank server name skips the attempt and leads to the dialog without an error message.
    if (!target.server.trimmed().isEmpty() && connectTo(target, &error))
        return;
    if (!error.isEmpty())
        statusBar()->showMessage(error);
    // The dialog opens from the event loop, so start returns without waiting for it.
    QTimer::singleShot(0, this, &MainWindow::askForConnection);
}

void MainWindow::askForConnection()
{
    DesktopConnection values = rememberedConnection();
    const qav::ConnectionTarget current = qavconnection::connectionTarget(m_host.sessionValues());
    // The session's own target, if it names a server, takes precedence over the remembered one.
    if (!current.server.isEmpty())
        values.target = current;
    // Until the values work or the user gives up; the dialog shows why the
    // last ones did not.
    QString error;
    // Each round builds a new dialog from the values last typed, so a failed attempt loses none of
    // them. Cancelling keeps the present connection, since a failed connectTo changes nothing.
    for (;;) {
        ConnectionDialog dialog(values, this);
        dialog.setProblem(error);
        if (dialog.exec() != QDialog::Accepted)
            return;
        values = dialog.values();
        if (connectAndRemember(values, &error))
            return;
    }
}

bool MainWindow::connectAndRemember(const DesktopConnection &values, QString *error, const QString &settingsPath)
{
    // Values that do not work are never stored. If working values cannot be stored, the user gets
    // a warning, but the connection stands and the result is true.
    if (!connectTo(values.target, error))
        return false;
    const QString notRemembered = rememberConnection(values, settingsPath);
    if (!notRemembered.isEmpty())
        warn(notRemembered);
    return true;
}

void MainWindow::warn(const QString &message)
{
    m_platform.messageBox(message, QStringLiteral("qav-host"), qav::MessageIcon::Exclamation, qav::MessageButtons::Ok);
}

} // namespace qavhost
