// "Remember the password" keeps the SQL password in the desktop's keyring and
// nowhere else: never in the host's settings file, which only its owner may
// read, nor in a message. A password that an older host left in the file in
// the clear leaves it. Run by with-keyring.sh, on a private secret service or
// on a desktop without one.

#include "connection/PasswordKeyring.h"
#include "qav-host/ConnectionDialog.h"
#include "qav-host/RememberedConnection.h"
#include "qav-web/WebSettings.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using qavhost::DesktopConnection;

namespace {

const QString Password = QStringLiteral("Pa'ss=w0rd;ß \"x\"");

QStringList messages; // everything logged while the test runs

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages.append(message);
}

// The password as the secret service holds it for the host, asked without
// the host's code; empty when there is none.
QString inTheKeyring()
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("qav-host"), QStringLiteral("user"),
                  QStringLiteral("SQL password")});
    lookup.waitForFinished(30000);
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

// The password as the web service finds it for an ODBC data source, from the
// sources it allows.
QString webPassword()
{
    const qavconnection::SqlPassword password(qavweb::SqlPasswordSources);
    return password.find(QStringLiteral("IMIS-DSN")).value_or(QString());
}

bool ownerOnly(const QString &path)
{
    using std::filesystem::perms;
    return std::filesystem::status(path.toStdString()).permissions() == (perms::owner_read | perms::owner_write);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file as an older host left it: the password in the clear, and
// readable by everyone.
void writeOldSettings(const QString &path, const QString &password)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Connection]\nserver=IMIS-DSN\nsqlUser=qav\nimisUser=MANAGER\npassword=" + password.toUtf8() + "\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
}

} // namespace

class tst_RememberedPassword : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // In a folder that does not exist yet, as on a first start.
    QString settings() const { return dir.filePath(QStringLiteral("Velquor/qav-host.conf")); }

    static DesktopConnection values(bool remember)
    {
        DesktopConnection values;
        values.target.server = QStringLiteral("IMIS-DSN");
        values.target.database = QStringLiteral("IMIS");
        values.target.sqlUser = QStringLiteral("qav");
        values.target.password = Password;
        values.target.imisUser = QStringLiteral("MANAGER");
        values.rememberPassword = remember;
        return values;
    }

    static QCheckBox *rememberBox(qavhost::ConnectionDialog &dialog)
    {
        return dialog.findChild<QCheckBox *>(QStringLiteral("rememberPassword"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        qInstallMessageHandler(collect);
    }

    void init()
    {
        QFile::remove(settings());
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        for (const QString &message : std::as_const(messages))
            QVERIFY2(!message.contains(Password) && !message.contains(QStringLiteral("Old-Secret-7")),
                     "a logged message shows the password");
    }

    void rememberedInTheKeyringOnly()
    {
        QVERIFY2(qavconnection::keyring::unavailableReason().isEmpty(), qPrintable(qavconnection::keyring::unavailableReason()));
        QCOMPARE(qavhost::rememberConnection(values(true), settings()), QString());
        QCOMPARE(inTheKeyring(), Password);
        QVERIFY(contents(settings()).contains("IMIS-DSN"));
        QVERIFY(!contents(settings()).contains("w0rd"));
        QVERIFY(ownerOnly(settings()));

        const DesktopConnection remembered = qavhost::rememberedConnection(settings());
        QCOMPARE(remembered.target.password, Password);
        QVERIFY(remembered.rememberPassword);
        QCOMPARE(remembered.target.server, QStringLiteral("IMIS-DSN"));
        qavhost::ConnectionDialog dialog(remembered);
        QVERIFY(rememberBox(dialog)->isEnabled());
        QVERIFY(rememberBox(dialog)->isChecked());

        // The web service finds the same entry; QAV_SQL_PASSWORD comes first
        // and leaves the environment.
        QCOMPARE(webPassword(), Password);
        qputenv("QAV_SQL_PASSWORD", "from-the-environment");
        QCOMPARE(webPassword(), QStringLiteral("from-the-environment"));
        QVERIFY(!qEnvironmentVariableIsSet("QAV_SQL_PASSWORD"));

        // Unticked, the keyring forgets it.
        QCOMPARE(qavhost::rememberConnection(values(false), settings()), QString());
        QCOMPARE(inTheKeyring(), QString());
        const DesktopConnection forgotten = qavhost::rememberedConnection(settings());
        QCOMPARE(forgotten.target.password, QString());
        QVERIFY(!forgotten.rememberPassword);
    }

    void oldClearTextPasswordMovesToTheKeyring()
    {
        QVERIFY(QDir().mkpath(QFileInfo(settings()).path()));
        writeOldSettings(settings(), QStringLiteral("Old-Secret-7"));
        const DesktopConnection remembered = qavhost::rememberedConnection(settings());
        QCOMPARE(remembered.target.password, QStringLiteral("Old-Secret-7"));
        QVERIFY(remembered.rememberPassword);
        QCOMPARE(inTheKeyring(), QStringLiteral("Old-Secret-7"));
        QVERIFY(!contents(settings()).contains("Old-Secret-7"));
        QVERIFY(contents(settings()).contains("IMIS-DSN"));
        QVERIFY(ownerOnly(settings()));
    }

    void withoutASecretService()
    {
        const QString reason = qavconnection::keyring::unavailableReason();
        QVERIFY2(reason.contains(QStringLiteral("secret service")), qPrintable(reason));

        qavhost::ConnectionDialog dialog(values(true));
        QVERIFY(!rememberBox(dialog)->isEnabled());
        QVERIFY(!rememberBox(dialog)->isChecked());
        QCOMPARE(rememberBox(dialog)->toolTip(), reason);
        QVERIFY(!dialog.values().rememberPassword);

        // Asked all the same, the host says why it cannot, and the file
        // never gets the password.
        QCOMPARE(qavhost::rememberConnection(values(true), settings()), reason);
        QVERIFY(contents(settings()).contains("IMIS-DSN"));
        QVERIFY(!contents(settings()).contains("w0rd"));
        QVERIFY(ownerOnly(settings()));

        // An old clear-text password still leaves the file; it serves this
        // session only.
        writeOldSettings(settings(), QStringLiteral("Old-Secret-7"));
        const DesktopConnection remembered = qavhost::rememberedConnection(settings());
        QCOMPARE(remembered.target.password, QStringLiteral("Old-Secret-7"));
        QVERIFY(!remembered.rememberPassword);
        QVERIFY(!contents(settings()).contains("Old-Secret-7"));
        QVERIFY(ownerOnly(settings()));
    }
};

QTEST_MAIN(tst_RememberedPassword)
#include "tst_rememberedpassword.moc"
