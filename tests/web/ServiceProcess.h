#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QDebug>

#include <signal.h>

namespace qav::test {

// How to start a qav-web process: the port (0, a free one), variables added
// to its environment, and whether to wait until it listens.
struct ServiceLaunch
{
    int port = 0;
    QMap<QString, QString> environment;
    bool waitUntilListening = true;
};

// A qav-web process on 127.0.0.1, with its settings and tokens file in a
// temporary directory; stopped (SIGTERM) when destroyed. Its standard error
// (its messages and the request log) goes to a file, so that a service that
// logs many requests never waits for the test to read a pipe.
class ServiceProcess
{
public:
    static constexpr const char *Token = "portal-token-0123456789";

    ServiceProcess(const QString &program, const QString &server, const QString &extraWebSettings = QString(),
                   const ServiceLaunch &launch = ServiceLaunch())
    {
        writeTokens({Token});
        const QString settings = settingsPath();
        QFile settingsFile(settings);
        settingsFile.open(QIODevice::WriteOnly);
        settingsFile.write(QStringLiteral("[Session]\nSQLHostName=%1\nSQLDatabase=IMIS\nSQLUserId=qav\nLevelSystem=5\n"
                                          "[Web]\nPort=%2\nTokensFile=%3\nPoolSize=4\n%4\n")
                               .arg(server)
                               .arg(launch.port)
                               .arg(tokensPath(), extraWebSettings)
                               .toUtf8());
        settingsFile.close();
        // The embedded database takes no password; an empty one keeps the
        // service away from the desktop's keyring.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QAV_SQL_PASSWORD", QString());
        environment.remove("NOTIFY_SOCKET");
        for (auto it = launch.environment.begin(); it != launch.environment.end(); ++it)
            environment.insert(it.key(), it.value());
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
        m_process.setArguments({"--settings", settings});
        m_process.setStandardErrorFile(m_dir.filePath("stderr"));
        m_process.start();
        if (launch.waitUntilListening)
            waitUntilListening();
    }

    ~ServiceProcess() { stop(); }

    // Reads its output until it says "qav-web: listening on 127.0.0.1 port N";
    // false when it ends or 30 s pass first.
    bool waitUntilListening(int timeoutMs = 30000)
    {
        const QRegularExpression listening("listening on \\S+ port (\\d+)");
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning && m_port == 0) {
            m_process.waitForReadyRead(50);
            m_output += m_process.readAllStandardOutput();
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_output));
            if (match.hasMatch())
                m_port = match.captured(1).toInt();
        }
        if (m_port == 0)
            qWarning() << "qav-web did not start:" << m_output << standardError();
        return m_port > 0;
    }

    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString directory() const { return m_dir.path(); }
    QString settingsPath() const { return m_dir.filePath("web.ini"); }
    QString tokensPath() const { return m_dir.filePath("tokens"); }

    // Writes its tokens file anew (readable by its owner only).
    void writeTokens(const QList<QByteArray> &tokens)
    {
        QFile tokenFile(tokensPath());
        tokenFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        tokenFile.write(QByteArray("# the portal's tokens\n") + tokens.join('\n') + "\n");
        tokenFile.close();
        tokenFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    bool signal(int number) { return isRunning() && ::kill(pid_t(m_process.processId()), number) == 0; }

    // SIGTERM and the exit status (-1 when it did not end in time).
    int stop(int timeoutMs = 15000)
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        m_process.terminate();
        if (!m_process.waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // The exit status once it ends: -1 when it did not end in time, -2 when a
    // signal ended it.
    int waitForExit(int timeoutMs)
    {
        if (!m_process.waitForFinished(timeoutMs) && m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

    // SIGKILL, and the end of the process.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Everything it wrote to its standard error so far.
    QByteArray standardError() const
    {
        QFile file(m_dir.filePath("stderr"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};

} // namespace qav::test
