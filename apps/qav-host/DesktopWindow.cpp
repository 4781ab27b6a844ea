/*
 * Shows a record bar with an ID field and two buttons, hosts the alert control in a window beside
 * it, and can fill an embedded database with demo records. Enter and both buttons meet in
 * notifyNewId, which writes the typed ID into the host's session and then sends the notice. A
 * control that asks to be closed is destroyed only after the call into it has returned, so each
 * call made here is followed by processPendingCloses.
 */
#include "DesktopWindow.h"

#include "Connection.h"
#include "Error.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace qavhost {

namespace {
const QString PanelName = QStringLiteral("panel");
const QString CurrentIdKey = QStringLiteral("lvSession.CurrentId");
} // namespace

DesktopWindow::DesktopWindow(Host &host)
    : m_host(host), m_currentId(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("qav-host: current record"));
    m_currentId->setText(host.sessionValue(CurrentIdKey));
    auto *notify = new QPushButton(QStringLiteral("Show record"), this);
    auto *force = new QPushButton(QStringLiteral("Run rules again"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(notify);
    buttons->addWidget(force);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("iMIS ID:"), m_currentId);
    form->addRow(buttons);
    connect(m_currentId, &QLineEdit::returnPressed, this, [this] { notifyNewId(false); });
    connect(notify, &QPushButton::clicked, this, [this] { notifyNewId(false); });
    connect(force, &QPushButton::clicked, this, [this] { notifyNewId(true); });

    QString error;
    // When the class is refused, the record bar stays up but the start-up timer below is not set.
    if (!host.createControl(PanelName, QStringLiteral("QAV.ctlQAV"), &error)) {
        QMessageBox::critical(this, QStringLiteral("qav-host"), error);
        return;
    }
    if (ControlSite *site = host.site(PanelName))
        site->window()->move(pos() + QPoint(420, 0));
    // Start-up runs once the event loop is there, as a host would do it.
    QTimer::singleShot(0, this, [this] {
        // The site is looked up again when the timer fires, because the panel may have been
        // destroyed since.
        if (ControlSite *site = m_host.site(PanelName))
            QMetaObject::invokeMethod(site->control(), "XtenderInit", Qt::DirectConnection);
        m_host.processPendingCloses();
    });
}

void DesktopWindow::notifyNewId(bool force)
{
    // Stored before the notice goes out: delivery is synchronous, and a control that raises
    // GetValue while handling it must get the new ID.
    m_host.setSessionValue(CurrentIdKey, m_currentId->text().trimmed());
    m_host.deliverNotice(QStringLiteral("nNewId"), {force ? QStringLiteral("1") : QStringLiteral("0")});
    m_host.processPendingCloses();
}

void loadDemoData(const QString &databasePath)
{
    QFile file(QStringLiteral(":/qav-host/demo_data.sql"));
    // Tested before the connection is opened, so a missing resource leaves the database untouched.
    if (!file.open(QIODevice::ReadOnly))
        throw qav::Error(53, QStringLiteral("the demo data is missing from qav-host"), QStringLiteral("qav-host"));
    qav::Connection connection;
    qav::ConnectionSettings settings;
    settings.dataSource = QString(qav::Connection::EmbeddedPrefix) + databasePath;
    settings.applicationName = QStringLiteral("qav-host");
    connection.open(settings);
    connection.execute(QString::fromUtf8(file.readAll()));
    connection.close();
}

} // namespace qavhost
