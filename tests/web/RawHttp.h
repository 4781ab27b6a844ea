#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QPair>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qav::test {

// One answer as it came over the wire.
struct RawAnswer
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    int count(const QByteArray &name) const
    {
        int n = 0;
        for (const auto &[key, value] : headers)
            n += key.compare(name, Qt::CaseInsensitive) == 0;
        return n;
    }
};

// A client socket on 127.0.0.1 that sends exactly the bytes it is given and
// reads answers byte for byte, as an attacker (or a careless proxy) would:
// nothing is encoded, framed or checked on the way out.
class RawConnection
{
public:
    explicit RawConnection(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;
    ~RawConnection()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }

    bool isOpen() const { return m_socket >= 0; }
    int socket() const { return m_socket; }

    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (m_socket >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return m_socket >= 0;
    }

    // The next answer; nothing when the connection closed or the time ran
    // out first. `head`: the answer to a HEAD request, which has no body.
    std::optional<RawAnswer> readAnswer(int timeoutMs = 30000, bool head = false)
    {
        QDeadlineTimer deadline(timeoutMs);
        qsizetype end;
        while ((end = m_buffer.indexOf("\r\n\r\n")) < 0) {
            if (!fill(deadline))
                return std::nullopt;
        }
        RawAnswer answer;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        answer.status = statusLine.value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            answer.headers.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
        }
        m_buffer.remove(0, end + 4);
        const qsizetype length = head ? 0 : answer.header("Content-Length").toLongLong();
        while (m_buffer.size() < length) {
            if (!fill(deadline))
                return std::nullopt;
        }
        answer.body = m_buffer.left(length);
        m_buffer.remove(0, length);
        return answer;
    }

    // Whether the other side closes the connection (after any answers still
    // unread) within the time.
    bool closedByPeer(int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (fill(deadline)) {
        }
        return m_closed;
    }

    // Whether the socket has something to read (or has been closed) now.
    bool readable(int timeoutMs = 0) const
    {
        pollfd entry{m_socket, POLLIN, 0};
        return ::poll(&entry, 1, timeoutMs) > 0;
    }

private:
    // Reads what has come; false at the end of the stream or of the time.
    bool fill(const QDeadlineTimer &deadline)
    {
        if (m_socket < 0 || m_closed || !readable(int(qMax<qint64>(0, deadline.remainingTime()))))
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(m_socket, chunk, sizeof chunk, 0);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_buffer.append(chunk, n);
        return true;
    }

    int m_socket = -1;
    bool m_closed = false;
    QByteArray m_buffer;
};

// A GET request as a portal's proxy sends it, with the token and the login.
inline QByteArray rawGet(const QByteArray &target, const QByteArray &login, const QByteArray &token,
                         const QByteArray &extraHeaders = QByteArray())
{
    return "GET " + target + " HTTP/1.1\r\nHost: qav\r\nAuthorization: Bearer " + token + "\r\nX-QAV-User: " + login
           + "\r\n" + extraHeaders + "\r\n";
}

// The resident memory of a process, in kilobytes.
inline qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace qav::test
