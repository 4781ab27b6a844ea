#pragma once

#include "qav-host/RememberedConnection.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qavhost {

// Why these values cannot work in the desktop window, naming the field; empty
// when they can.
QString connectionProblem(const qav::ConnectionTarget &target);

// The connection dialog: the password field is masked and the password is
// kept only in memory unless "Remember the password" is ticked, which keeps it
// in the desktop's keyring; without a secret service on the desktop the box
// cannot be ticked and its tooltip says why. "New embedded database…" makes a
// ready (demo) database file and fills in its server value.
class ConnectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectionDialog(const DesktopConnection &values, QWidget *parent = nullptr);

    DesktopConnection values() const;
    // The problem that refused the last OK, shown in the dialog itself.
    QString problem() const;
    // Shows why the values did not work.
    void setProblem(const QString &problem);

    void accept() override;

private:
    void chooseFile();
    void createDatabase();

    QLineEdit *m_server;
    QLineEdit *m_database;
    QLineEdit *m_sqlUser;
    QLineEdit *m_password;
    QLineEdit *m_imisUser;
    QCheckBox *m_remember;
    QLabel *m_problem;
};

} // namespace qavhost
