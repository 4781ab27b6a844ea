#include "MainWindow.h"

#include "Connection.h"
#include "Error.h"
#include "RememberedConnection.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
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

const QString CurrentIdKey = QStringLiteral("lvSession.CurrentId");

// The records that the host lists: ID and name from the iMIS table Name.
QList<QPair<QString, QString>> readRecords(const QMap<QString, QString> &session)
{
    qav::Connection connection;
    qav::ConnectionSettings settings;
    settings.dataSource = session.value(QStringLiteral("lvSession.SQLHostName"));
    settings.database = session.value(QStringLiteral("lvSession.SQLDatabase"));
    settings.user = session.value(QStringLiteral("lvSession.SQLUserId"));
    settings.password = session.value(QLatin1String(PasswordKey));
    settings.applicationName = QStringLiteral("qav-host records");
    connection.open(settings);
    QList<QPair<QString, QString>> records;
    for (const qav::SqlResult &result :
         connection.execute(QStringLiteral("select ID, FULL_NAME from Name order by ID"))) {
        for (const QList<qav::SqlValue> &row : result.rows)
            records.append({row.value(0).toDisplayText(), row.value(1).toDisplayText()});
    }
    connection.close();
    return records;
}

} // namespace

MainWindow::MainWindow(Host &host, qav::ControlFactory &factory, qav::Platform &platform, QWidget *parent)
    : QMainWindow(parent),
      m_host(host),
      m_platform(platform),
      m_search(new QLineEdit(this)),
      m_records(new QTableView(this)),
      m_model(new QStandardItemModel(0, 2, this)),
      m_filter(new QSortFilterProxyModel(this))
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

    connect(m_search, &QLineEdit::textChanged, m_filter, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_records->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &MainWindow::recordChosen);
    createMenus(factory);
}

MainWindow::~MainWindow()
{
    for (const char *name : {PanelName, "editor", "preview"})
        m_host.destroyControl(QLatin1String(name));
}

void MainWindow::createMenus(qav::ControlFactory &factory)
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Connect…"), this, &MainWindow::askForConnection);
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu *record = menuBar()->addMenu(QStringLiteral("&Record"));
    QAction *refresh = record->addAction(QStringLiteral("&Refresh alerts"), this,
                                         [this] { showRecord(m_host.sessionValue(CurrentIdKey), true); });
    refresh->setShortcut(QKeySequence::Refresh);

    // Only the controls that the plug-in offers.
    const QStringList offered = factory.classNames();
    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    if (offered.contains(QStringLiteral("QAV.ctlEditQAV")))
        tools->addAction(QStringLiteral("Alert rule &editor"), this,
                         [this] { openControl(QStringLiteral("editor"), QStringLiteral("QAV.ctlEditQAV")); });
    if (offered.contains(QStringLiteral("QAV.ctlPreviewImages")))
        tools->addAction(QStringLiteral("Icon &preview"), this,
                         [this] { openControl(QStringLiteral("preview"), QStringLiteral("QAV.ctlPreviewImages")); });
    tools->menuAction()->setVisible(!tools->actions().isEmpty());
}

bool MainWindow::connectTo(const ConnectionValues &values, QString *error)
{
    const QString problem = connectionProblem(values);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    QMap<QString, QString> session;
    values.toSession(session);
    for (auto it = session.cbegin(); it != session.cend(); ++it)
        m_host.setSessionValue(it.key(), it.value());
    try {
        loadRecords(session);
    } catch (const qav::Error &e) {
        *error = QStringLiteral("Cannot list the records: %1").arg(e.description());
        return false;
    }
    const QString current = m_host.sessionValue(CurrentIdKey);
    startPanel();
    if (!current.isEmpty())
        selectRecord(current);
    return true;
}

bool MainWindow::selectRecord(const QString &id)
{
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        const QModelIndex index = m_filter->index(row, 0);
        if (index.data().toString() == id) {
            m_records->setCurrentIndex(index);
            m_records->scrollTo(index);
            return true;
        }
    }
    return false;
}

void MainWindow::loadRecords(const QMap<QString, QString> &session)
{
    const QList<QPair<QString, QString>> records = readRecords(session);
    m_model->removeRows(0, m_model->rowCount());
    for (const auto &[id, name] : records)
        m_model->appendRow({new QStandardItem(id), new QStandardItem(name)});
    m_records->resizeColumnToContents(0);
    statusBar()->showMessage(QStringLiteral("%1 records").arg(records.size()));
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
    if (!m_host.createControl(QLatin1String(PanelName), QStringLiteral("QAV.ctlQAV"), &error)) {
        statusBar()->showMessage(error);
        return;
    }
    ControlSite *site = m_host.site(QLatin1String(PanelName));
    auto *dock = new QDockWidget(QStringLiteral("Alerts"), this);
    dock->setObjectName(QStringLiteral("alerts"));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dock->setWidget(site->window());
    site->window()->setFixedWidth(site->control()->width());
    addDockWidget(Qt::RightDockWidgetArea, dock);
    QMetaObject::invokeMethod(site->control(), "XtenderInit", Qt::DirectConnection);
    m_host.processPendingCloses();
}

void MainWindow::showRecord(const QString &id, bool force)
{
    m_host.setSessionValue(CurrentIdKey, id);
    m_host.deliverNotice(QStringLiteral("nNewId"), {force ? QStringLiteral("1") : QStringLiteral("0")});
    m_host.processPendingCloses();
}

void MainWindow::recordChosen()
{
    const QModelIndex current = m_records->currentIndex();
    if (current.isValid())
        showRecord(m_filter->index(current.row(), 0).data().toString());
}

void MainWindow::openControl(const QString &name, const QString &className)
{
    if (ControlSite *site = m_host.site(name)) {
        site->window()->raise();
        site->window()->activateWindow();
        return;
    }
    QString error;
    if (!m_host.createControl(name, className, &error)) {
        warn(error);
        return;
    }
    ControlSite *site = m_host.site(name);
    site->window()->move(geometry().topRight() + QPoint(16, 0));
    QMetaObject::invokeMethod(site->control(), "XtenderInit", Qt::DirectConnection);
    m_host.processPendingCloses();
}

void MainWindow::start(const ConnectionValues &values)
{
    QString error;
    if (!values.server.trimmed().isEmpty() && connectTo(values, &error))
        return;
    if (!error.isEmpty())
        statusBar()->showMessage(error);
    QTimer::singleShot(0, this, &MainWindow::askForConnection);
}

void MainWindow::askForConnection()
{
    ConnectionValues values = rememberedConnection();
    const ConnectionValues current = ConnectionValues::fromSession({
        {QStringLiteral("lvSession.SQLHostName"), m_host.sessionValue(QStringLiteral("lvSession.SQLHostName"))},
        {QStringLiteral("lvSession.SQLDatabase"), m_host.sessionValue(QStringLiteral("lvSession.SQLDatabase"))},
        {QStringLiteral("lvSession.SQLUserId"), m_host.sessionValue(QStringLiteral("lvSession.SQLUserId"))},
        {QLatin1String(PasswordKey), m_host.sessionValue(QLatin1String(PasswordKey))},
        {QStringLiteral("lvSession.UserId"), m_host.sessionValue(QStringLiteral("lvSession.UserId"))},
    });
    if (!current.server.isEmpty()) {
        const bool remember = values.rememberPassword;
        values = current;
        values.rememberPassword = remember;
    }
    ConnectionDialog dialog(values, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString notRemembered = rememberConnection(dialog.values());
    if (!notRemembered.isEmpty())
        warn(notRemembered);
    QString error;
    if (!connectTo(dialog.values(), &error))
        warn(error);
}

void MainWindow::warn(const QString &message)
{
    m_platform.messageBox(message, QStringLiteral("qav-host"), qav::MessageIcon::Exclamation, qav::MessageButtons::Ok);
}

} // namespace qavhost
