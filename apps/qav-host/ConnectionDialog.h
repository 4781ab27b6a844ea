#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qavhost {

// What the desktop host connects with: the database's server value (an
// embedded database file, "sqlite:/path", or an ODBC data source name), the
// database, the SQL login and its password, and the iMIS user.
struct ConnectionValues
{
    QString server;
    QString database;
    QString sqlUser;
    QString password;
    QString imisUser;
    bool rememberPassword = false;

    // From and into the host's session values.
    static ConnectionValues fromSession(const QMap<QString, QString> &session);
    void toSession(QMap<QString, QString> &session) const;
};

// Why these values cannot work, naming the field; empty when they can.
QString connectionProblem(const ConnectionValues &values);

// The connection dialog: the password field is masked and the password is
// kept only in memory unless "Remember the password" is ticked. The other
// values are remembered with QSettings. "New embedded database…" makes a
// ready (demo) database file and fills in its server value.
class ConnectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectionDialog(const ConnectionValues &values, QWidget *parent = nullptr);

    ConnectionValues values() const;
    // The problem that refused the last OK, shown in the dialog itself.
    QString problem() const;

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

// Remembered connection values (the password only when the user asked).
ConnectionValues rememberedConnection();
void rememberConnection(const ConnectionValues &values);

} // namespace qavhost
