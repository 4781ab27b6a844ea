/*
 * Writes a tokens file and a settings file, starts the service on them and reads its standard
 * output until the port it chose appears. All of this happens in the constructor, which blocks
 * until the service listens, exits or 30 seconds pass. A start that fails throws nothing: the port
 * stays 0, so callers check `port() > 0` before they connect. `stop()` may be called early to
 * check the exit code, and the destructor calls it again without harm.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QDebug>

namespace qav::test {

// A qav-web process on a free port of 127.0.0.1, with its settings and
// tokens file in a temporary directory; stopped (SIGTERM) when destroyed.
class ServiceProcess
{
public:
    static constexpr const char *Token = "portal-token-0123456789";

    ServiceProcess(const QString &program, const QString &server, const QString &extraWebSettings = QString())
    {
        const QString tokens = m_dir.filePath("tokens");
        QFile tokenFile(tokens);
        tokenFile.open(QIODevice::WriteOnly);
        tokenFile.write(QByteArray("# the portal's token\n") + Token + "\n");
        tokenFile.close();
        // Must come before the start: the service refuses a tokens file that others can read.
        tokenFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString settings = m_dir.filePath("web.ini");
        QFile settingsFile(settings);
        settingsFile.open(QIODevice::WriteOnly);
        // `%3` comes last, so extra settings land in [Web]; "TimeLimitMs=0\nDrainMs=500" becomes
        // two keys there. Port 0 lets the system pick a free port.
        settingsFile.write(QStringLiteral("[Session]\nSQLHostName=%1\nSQLDatabase=IMIS\nSQLUserId=qav\nLevelSystem=5\n"
                                          "[Web]\nPort=0\nTokensFile=%2\nPoolSize=4\n%3\n")
                               .arg(server, tokens, extraWebSettings)
                               .toUtf8());
        settingsFile.close();
        // The embedded database takes no password; an empty one keeps the
        // service away from the desktop's keyring.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QAV_SQL_PASSWORD", QString());
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
        m_process.setArguments({"--settings", settings});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        // "qav-web: listening on 127.0.0.1 port N"
        const QRegularExpression listening("listening on \\S+ port (\\d+)");
        QByteArray output;
        QDeadlineTimer deadline(30000);
        // Output is gathered across rounds, since the line may arrive in pieces. The short wait
        // lets the loop notice an early exit well before the deadline.
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            output += m_process.readAllStandardOutput();
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                m_port = match.captured(1).toInt();
                break;
            }
        }
        if (m_port == 0)
            qWarning() << "qav-web did not start:" << output << m_process.readAllStandardError();
    }

    ~ServiceProcess() { stop(); }

    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }

    // SIGTERM and the exit status (-1 when it did not end in time).
    int stop()
    {
        // Reached on a second call too, which then returns the same result as the first. A crash
        // gives -1.
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    QByteArray standardError() { return m_process.readAllStandardError(); }

private:
    // Declared before the process, so it is destroyed after it and the files outlast their reader.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace qav::test
