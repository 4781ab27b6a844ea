/*
 * Edits the connection values of the desktop window and refuses those that cannot work. The
 * constructor fills the fields from the given values, and values() reads them back in cleaned
 * form. OK checks that cleaned form with connectionProblem and closes the dialog only when nothing
 * is wrong. Every complaint, whether from OK, from creating a database or from the caller, goes to
 * the one label m_problem, whose hidden state means that there is none.
 */
#include "qav-host/ConnectionDialog.h"

#include "connection/PasswordKeyring.h"
#include "connection/SessionValues.h"
#include "data/EmbeddedDatabase.h"
#include "platform/Error.h"
#include "qav-host/DemoData.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qavhost {

namespace keyring = qavconnection::keyring;

namespace {

constexpr QLatin1StringView EmbeddedPrefix = qav::Connection::EmbeddedPrefix;

} // namespace

// Checks in order and reports the first problem only: the form of the server value, then the
// embedded file, then the iMIS user. An ODBC source is not contacted here, so an empty result does
// not promise that connecting will succeed.
QString connectionProblem(const qav::ConnectionTarget &target)
{
    const QString server = target.server.trimmed();
    if (const QString problem = qavconnection::serverValueProblem(server, QStringLiteral("The server value"));
        !problem.isEmpty())
        return problem + u'.';
    if (qav::Connection::isEmbedded(server)) {
        // With "sqlite:/data/qav.db" the file looked for is "/data/qav.db".
        const QString file = server.mid(EmbeddedPrefix.size());
        if (!QFileInfo::exists(file))
            return QStringLiteral("The database file %1 does not exist; create it with \"New embedded database…\".")
                .arg(file);
    }
    if (target.imisUser.trimmed().isEmpty())
        return QStringLiteral("The iMIS user is empty: the alert rules and the editor need to know who looks.");
    return {};
}

ConnectionDialog::ConnectionDialog(const DesktopConnection &values, QWidget *parent)
    : QDialog(parent),
      m_server(new QLineEdit(values.target.server, this)),
      m_database(new QLineEdit(values.target.database, this)),
      m_sqlUser(new QLineEdit(values.target.sqlUser, this)),
      m_password(new QLineEdit(values.target.password, this)),
      m_imisUser(new QLineEdit(values.target.imisUser, this)),
      m_remember(new QCheckBox(QStringLiteral("Remember the password in the desktop's keyring"), this)),
      m_problem(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Connect to the iMIS database"));
    m_server->setObjectName(QStringLiteral("server"));
    m_server->setPlaceholderText(QStringLiteral("sqlite:/path/to/file.db or an ODBC data source"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_imisUser->setObjectName(QStringLiteral("imisUser"));
    m_remember->setObjectName(QStringLiteral("rememberPassword"));
    m_remember->setChecked(values.rememberPassword);
    // This comes after the saved choice is applied, so it overrides it: without a secret service
    // values() reports rememberPassword as false, even if it was true when the dialog opened.
    const QString noKeyring = keyring::unavailableReason();
    if (!noKeyring.isEmpty()) {
        m_remember->setChecked(false);
        m_remember->setEnabled(false);
        m_remember->setToolTip(noKeyring);
    }
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #a00000"));
    // An explicit hide keeps the label out of sight when the dialog is shown, and problem() relies
    // on it to return an empty text at the start.
    m_problem->hide();

    auto *browse = new QPushButton(QStringLiteral("&File…"), this);
    auto *create = new QPushButton(QStringLiteral("&New embedded database…"), this);
    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(browse);

    // The server's row is a layout, so its label names its buddy itself; the
    // form gives the other labels theirs.
    auto *serverLabel = new QLabel(QStringLiteral("&Server:"), this);
    // The buddy makes the label's shortcut, Alt+S, move the focus to the server field.
    serverLabel->setBuddy(m_server);
    auto *form = new QFormLayout;
    form->addRow(serverLabel, serverRow);
    form->addRow(QString(), create);
    form->addRow(QStringLiteral("&Database:"), m_database);
    form->addRow(QStringLiteral("SQL &user:"), m_sqlUser);
    form->addRow(QStringLiteral("&Password:"), m_password);
    form->addRow(QString(), m_remember);
    form->addRow(QStringLiteral("i&MIS user:"), m_imisUser);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    connect(browse, &QPushButton::clicked, this, &ConnectionDialog::chooseFile);
    connect(create, &QPushButton::clicked, this, &ConnectionDialog::createDatabase);
    // OK leads to the override below, which may keep the dialog open; Cancel closes it without any
    // check.
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectionDialog::reject);
}

// Builds a fresh result from the fields on each call and leaves the fields as typed. With the
// working directory /home/u, "sqlite:qav.db" comes back as "sqlite:/home/u/qav.db". A prefix with
// nothing after it is not expanded, so that serverValueProblem still sees that the file name is
// missing. The password alone keeps its blanks.
DesktopConnection ConnectionDialog::values() const
{
    DesktopConnection values;
    qav::ConnectionTarget &target = values.target;
    target.server = m_server->text().trimmed();
    // A relative file path would name another file once the host starts
    // elsewhere.
    if (qav::Connection::isEmbedded(target.server) && target.server.size() > EmbeddedPrefix.size())
        target.server = EmbeddedPrefix + QFileInfo(target.server.mid(EmbeddedPrefix.size())).absoluteFilePath();
    target.database = m_database->text().trimmed();
    target.sqlUser = m_sqlUser->text().trimmed();
    target.password = m_password->text();
    target.imisUser = m_imisUser->text().trimmed();
    values.rememberPassword = m_remember->isChecked();
    return values;
}

QString ConnectionDialog::problem() const
{
    // isHidden tells whether the label itself was hidden, not whether it is on screen, so the text
    // is also returned while the dialog is not shown.
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void ConnectionDialog::setProblem(const QString &problem)
{
    m_problem->setText(problem);
    // An empty text hides the label, which clears an earlier problem.
    m_problem->setVisible(!problem.isEmpty());
}

void ConnectionDialog::accept()
{
    // Checks what values() returns rather than the raw fields, so the path tested for existence is
    // the absolute one that the caller will receive.
    const QString problem = connectionProblem(values().target);
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // Without the base call the dialog stays open, with the problem shown and the fields ready to
    // be corrected.
    if (problem.isEmpty())
        QDialog::accept();
}

void ConnectionDialog::chooseFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Embedded database"), QString(),
                                                      QStringLiteral("Databases (*.db *.sqlite);;All files (*)"));
    // The file name is empty when the user cancels; the server field then keeps its text.
    if (!file.isEmpty())
        m_server->setText(EmbeddedPrefix + file);
}

// Works in steps that can each end it: choose a name, refuse an existing file, create the
// database, load the demo data. The server field changes only after all of them, so a cancel or a
// failure leaves the former value in place.
void ConnectionDialog::createDatabase()
{
    // Never over an existing file: the user picks a new name.
    const QString file
        = QFileDialog::getSaveFileName(this, QStringLiteral("New embedded database"), QStringLiteral("qav.db"),
                                       QStringLiteral("Databases (*.db)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    // The file dialog was told not to ask about overwriting, so this test is what protects an
    // existing file.
    if (QFileInfo::exists(file)) {
        m_problem->setText(QStringLiteral("%1 exists already; choose a new file name.").arg(file));
        m_problem->show();
        return;
    }
    try {
        // The database has to be made first, because loadDemoData runs its statements against an
        // existing one. A qav::Error from either call ends in the same message.
        qav::embedded::createDatabase(file);
        loadDemoData(file);
    } catch (const qav::Error &e) {
        m_problem->setText(QStringLiteral("Cannot make the database: %1").arg(e.description()));
        m_problem->show();
        return;
    }
    m_server->setText(EmbeddedPrefix + file);
    // connectionProblem refuses an empty iMIS user, so one is filled in to let OK work straight
    // away. A name already typed is kept.
    if (m_imisUser->text().trimmed().isEmpty())
        m_imisUser->setText(QStringLiteral("MANAGER"));
    m_problem->hide();
}

} // namespace qavhost
