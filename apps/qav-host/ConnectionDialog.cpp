#include "ConnectionDialog.h"

#include "DemoData.h"
#include "EmbeddedDatabase.h"
#include "Error.h"
#include "SessionKeys.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace qavhost {

namespace {

const QString EmbeddedPrefix = QStringLiteral("sqlite:");
const QString Organisation = QStringLiteral("Velquor");
const QString Application = QStringLiteral("qav-host");

} // namespace

ConnectionValues ConnectionValues::fromSession(const QMap<QString, QString> &session)
{
    ConnectionValues values;
    values.server = session.value(QStringLiteral("lvSession.SQLHostName"));
    values.database = session.value(QStringLiteral("lvSession.SQLDatabase"));
    values.sqlUser = session.value(QStringLiteral("lvSession.SQLUserId"));
    values.password = session.value(QLatin1String(PasswordKey));
    values.imisUser = session.value(QStringLiteral("lvSession.UserId"));
    return values;
}

void ConnectionValues::toSession(QMap<QString, QString> &session) const
{
    session.insert(QStringLiteral("lvSession.SQLHostName"), server.trimmed());
    session.insert(QStringLiteral("lvSession.SQLDatabase"), database.trimmed());
    session.insert(QStringLiteral("lvSession.SQLUserId"), sqlUser.trimmed());
    session.insert(QLatin1String(PasswordKey), password);
    session.insert(QStringLiteral("lvSession.UserId"), imisUser.trimmed());
}

QString connectionProblem(const ConnectionValues &values)
{
    const QString server = values.server.trimmed();
    if (server.isEmpty())
        return QStringLiteral("The server value is empty: name an embedded database file or an ODBC data source.");
    if (server.startsWith(EmbeddedPrefix, Qt::CaseInsensitive)) {
        const QString file = server.mid(EmbeddedPrefix.size());
        if (file.isEmpty())
            return QStringLiteral("The server value names no database file after \"sqlite:\".");
        if (!QFileInfo::exists(file))
            return QStringLiteral("The database file %1 does not exist; create it with \"New embedded database…\".")
                .arg(file);
    }
    if (values.imisUser.trimmed().isEmpty())
        return QStringLiteral("The iMIS user is empty: the alert rules and the editor need to know who looks.");
    return {};
}

ConnectionDialog::ConnectionDialog(const ConnectionValues &values, QWidget *parent)
    : QDialog(parent),
      m_server(new QLineEdit(values.server, this)),
      m_database(new QLineEdit(values.database, this)),
      m_sqlUser(new QLineEdit(values.sqlUser, this)),
      m_password(new QLineEdit(values.password, this)),
      m_imisUser(new QLineEdit(values.imisUser, this)),
      m_remember(new QCheckBox(QStringLiteral("Remember the password in the settings file"), this)),
      m_problem(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Connect to the iMIS database"));
    m_server->setObjectName(QStringLiteral("server"));
    m_server->setPlaceholderText(QStringLiteral("sqlite:/path/to/file.db or an ODBC data source"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_imisUser->setObjectName(QStringLiteral("imisUser"));
    m_remember->setChecked(values.rememberPassword);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #a00000"));
    m_problem->hide();

    auto *browse = new QPushButton(QStringLiteral("File…"), this);
    auto *create = new QPushButton(QStringLiteral("New embedded database…"), this);
    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(browse);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Server:"), serverRow);
    form->addRow(QString(), create);
    form->addRow(QStringLiteral("&Database:"), m_database);
    form->addRow(QStringLiteral("SQL &user:"), m_sqlUser);
    form->addRow(QStringLiteral("&Password:"), m_password);
    form->addRow(QString(), m_remember);
    form->addRow(QStringLiteral("iMIS u&ser:"), m_imisUser);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    connect(browse, &QPushButton::clicked, this, &ConnectionDialog::chooseFile);
    connect(create, &QPushButton::clicked, this, &ConnectionDialog::createDatabase);
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectionDialog::reject);
}

ConnectionValues ConnectionDialog::values() const
{
    ConnectionValues values;
    values.server = m_server->text().trimmed();
    values.database = m_database->text().trimmed();
    values.sqlUser = m_sqlUser->text().trimmed();
    values.password = m_password->text();
    values.imisUser = m_imisUser->text().trimmed();
    values.rememberPassword = m_remember->isChecked();
    return values;
}

QString ConnectionDialog::problem() const
{
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void ConnectionDialog::accept()
{
    const QString problem = connectionProblem(values());
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    if (problem.isEmpty())
        QDialog::accept();
}

void ConnectionDialog::chooseFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Embedded database"), QString(),
                                                      QStringLiteral("Databases (*.db *.sqlite);;All files (*)"));
    if (!file.isEmpty())
        m_server->setText(EmbeddedPrefix + file);
}

void ConnectionDialog::createDatabase()
{
    // Never over an existing file: the user picks a new name.
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("New embedded database"),
                                                      QStringLiteral("qav.db"),
                                                      QStringLiteral("Databases (*.db)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    if (QFileInfo::exists(file)) {
        m_problem->setText(QStringLiteral("%1 exists already; choose a new file name.").arg(file));
        m_problem->show();
        return;
    }
    try {
        qav::embedded::createDatabase(file);
        loadDemoData(file);
    } catch (const qav::Error &e) {
        m_problem->setText(QStringLiteral("Cannot make the database: %1").arg(e.description()));
        m_problem->show();
        return;
    }
    m_server->setText(EmbeddedPrefix + file);
    if (m_imisUser->text().trimmed().isEmpty())
        m_imisUser->setText(QStringLiteral("MANAGER"));
    m_problem->hide();
}

ConnectionValues rememberedConnection()
{
    QSettings settings(Organisation, Application);
    settings.beginGroup(QStringLiteral("Connection"));
    ConnectionValues values;
    values.server = settings.value(QStringLiteral("server")).toString();
    values.database = settings.value(QStringLiteral("database")).toString();
    values.sqlUser = settings.value(QStringLiteral("sqlUser")).toString();
    values.imisUser = settings.value(QStringLiteral("imisUser")).toString();
    values.rememberPassword = settings.contains(QStringLiteral("password"));
    values.password = settings.value(QStringLiteral("password")).toString();
    return values;
}

void rememberConnection(const ConnectionValues &values)
{
    QSettings settings(Organisation, Application);
    settings.beginGroup(QStringLiteral("Connection"));
    settings.setValue(QStringLiteral("server"), values.server);
    settings.setValue(QStringLiteral("database"), values.database);
    settings.setValue(QStringLiteral("sqlUser"), values.sqlUser);
    settings.setValue(QStringLiteral("imisUser"), values.imisUser);
    if (values.rememberPassword)
        settings.setValue(QStringLiteral("password"), values.password);
    else
        settings.remove(QStringLiteral("password"));
}

} // namespace qavhost
