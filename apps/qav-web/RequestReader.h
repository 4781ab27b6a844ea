#pragma once

#include "qav-web/WebMessages.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace qavweb {

// How much of a request the service takes before it refuses it.
struct HttpLimits
{
    std::size_t headerBytes = 16 * 1024; // the request line and every header line: 431 past it
    std::size_t targetBytes = 4096;      // the request's target: 414 past it
    std::size_t bodyBytes = 4096;        // a body is read and dropped: 413 past it
};

// The HTTP/1.1 reading of one connection's bytes, without a socket: bytes in,
// one request (or the answer that refuses it) out, then the next request of
// the same connection. Framing is Boost.Beast's strict parser (bare LF, a bad
// or double Content-Length, a bad chunk, NUL or a control character in a
// header is an error), so that no byte of one request is ever read as part
// of another. Header values reach the service as sent: nothing is decoded.
// A refusal is the service's own answer, and the connection closes after it.
class RequestReader
{
public:
    enum class State {
        Waiting,  // no byte of the next request yet
        Reading,  // a request has begun
        Complete, // request() is ready
        Refused,  // refusal() is to be sent, then the connection closed
    };

    explicit RequestReader(QByteArray loginHeader, HttpLimits limits = HttpLimits());
    ~RequestReader();
    RequestReader(const RequestReader &) = delete;
    RequestReader &operator=(const RequestReader &) = delete;

    // Takes bytes from the front of `bytes` and returns how many it took;
    // the rest (a header not complete yet, the next request) is to be given
    // again, with whatever comes after it. Takes nothing once the request is
    // complete or refused.
    std::size_t read(std::string_view bytes);

    State state() const { return m_state; }
    const WebRequest &request() const { return m_request; }
    // Whether the connection may carry another request after this one.
    bool keepAlive() const { return m_keepAlive; }
    // HTTP/1.0 or 1.1, as 10 or 11, for the answer's status line.
    unsigned version() const { return m_version; }
    const WebResponse &refusal() const { return m_refusal; }

    // Starts on the connection's next request.
    void next();

private:
    struct Parser;

    void refuse(int status, const QString &reason);
    bool checkHeader();
    void complete();

    QByteArray m_loginHeader;
    HttpLimits m_limits;
    std::unique_ptr<Parser> m_parser;
    State m_state = State::Waiting;
    bool m_headerChecked = false;
    WebRequest m_request;
    bool m_keepAlive = false;
    unsigned m_version = 11;
    WebResponse m_refusal;
};

} // namespace qavweb
