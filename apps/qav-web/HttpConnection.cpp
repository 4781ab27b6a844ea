/*
 * Serves HTTP connections with asynchronous reads and writes, and keeps the list of those that are
 * alive. A connection goes from Waiting to Reading with the first byte, to Working once the
 * request is complete, to Writing with the answer, and then back to Waiting or on to Closing. Its
 * state is changed on the executor of its socket; workers only run the handler and post the result
 * back. Handlers still to come hold a shared pointer, so a connection lives as long as something
 * is outstanding for it, and its destructor takes it off the list.
 */
#include "qav-web/HttpConnection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace qavweb {

namespace {

constexpr std::size_t ReadChunk = 16 * 1024;
// After an answer that closes the connection, what the client still sends is
// read and dropped for a while, so that the close does not reset the
// connection before the client has read the answer.
constexpr std::chrono::milliseconds LingerTime{2000};
constexpr std::size_t LingerBytes = 1024 * 1024;

// For answers made here without the handler, so the common headers are added here too.
WebResponse serviceError(int status, const QString &reason)
{
    WebResponse response = errorResponse(status, reason);
    addCommonHeaders(response);
    return response;
}

// Builds the message to send. Headers are inserted, not set, so that several of the same name all
// survive. Server-Timing is held back, so that the time of the handler can be joined to it in one
// header; a handling time of zero, as for a refusal, adds nothing.
std::shared_ptr<http::response<http::string_body>> message(const WebResponse &response, unsigned version,
                                                           std::chrono::nanoseconds handling, bool head)
{
    auto out
        = std::make_shared<http::response<http::string_body>>(http::int_to_status(unsigned(response.status)), version);
    out->set(http::field::content_type, response.contentType.toStdString());
    QByteArray timing;
    for (const auto &[name, value] : response.headers) {
        if (name == "Server-Timing")
            timing = value;
        else
            out->insert(name.toStdString(), value.toStdString());
    }
    if (handling.count() > 0) {
        timing += (timing.isEmpty() ? "" : ", ") + serverTiming("service", handling.count());
        out->set("Server-Timing", timing.toStdString());
    }
    out->body().assign(response.body.constData(), std::size_t(response.body.size()));
    // Sets the length from the body, so it has to run before a HEAD answer drops the body.
    out->prepare_payload();
    // A HEAD answer says how long the body would be and sends none.
    if (head)
        out->body().clear();
    return out;
}

// An exception that left the handler on a worker would otherwise reach the thread pool, and the
// client would get no answer at all. It becomes a 500 like any other answer.
WebResponse handled(const HttpContext &context, const WebRequest &request)
{
    try {
        return context.handler(request);
    } catch (...) {
        return serviceError(500, QStringLiteral("the service failed on this request"));
    }
}

} // namespace

// The options are read through m_context, as the parameter has been moved from by then. The buffer
// is bounded by the header limit and one chunk, so a client cannot make it grow further.
HttpConnection::HttpConnection(tcp::socket socket, std::shared_ptr<HttpContext> context)
    : m_socket(std::move(socket)),
      m_timer(m_socket.get_executor()),
      m_context(std::move(context)),
      m_buffer(m_context->options.limits.headerBytes + ReadChunk),
      m_reader(m_context->options.loginHeader, m_context->options.limits),
      m_requestStart(Clock::now())
{
    setPhase(Phase::Waiting);
}

HttpConnection::~HttpConnection()
{
    m_context->remove(this);
}

void HttpConnection::setPhase(Phase phase)
{
    m_phase = phase;
    // The time of the change lets connectionToEvict() find the one that has been in its phase
    // longest.
    m_phaseSince = Clock::now().time_since_epoch().count();
}

// Separate from the constructor, as shared_from_this() works only once a shared pointer owns the
// object.
void HttpConnection::start()
{
    asio::dispatch(m_socket.get_executor(), [self = shared_from_this()] {
        error_code ignored;
        self->m_socket.set_option(tcp::no_delay(true), ignored);
        self->waitForRequest();
    });
}

// Answers without reading any request; the connection then lingers and closes, as it may not be
// kept open.
void HttpConnection::refuse(WebResponse response)
{
    asio::dispatch(m_socket.get_executor(), [self = shared_from_this(), response = std::move(response)]() mutable {
        self->answer(std::move(response), {}, false);
    });
}

void HttpConnection::evict()
{
    asio::post(m_socket.get_executor(), [self = shared_from_this()] {
        // Looked at again on the connection's own executor, since a request may have been
        // completed after the connection was chosen. One that is being worked on or answered is
        // left alone.
        if (self->phase() == Phase::Waiting || self->phase() == Phase::Reading)
            self->closeNow();
    });
}

void HttpConnection::drain()
{
    asio::post(m_socket.get_executor(), [self = shared_from_this()] {
        // A connection that is working or writing finishes its answer first; answer() and
        // afterAnswer() look at this flag and then close instead of waiting for the next request.
        self->m_draining = true;
        if (self->phase() == Phase::Waiting || self->phase() == Phase::Reading)
            self->closeNow();
    });
}

void HttpConnection::close()
{
    asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->closeNow(); });
}

void HttpConnection::closeNow()
{
    // Set before the socket is closed, so that reads that now end, and a worker that is still to
    // deliver its answer, find the connection closing. A second call changes nothing more.
    setPhase(Phase::Closing);
    ++m_timerGeneration;
    m_timer.cancel();
    error_code ignored;
    m_socket.close(ignored);
}

// A deadline for the phase the connection is in; the last one armed counts.
void HttpConnection::arm(std::chrono::milliseconds timeout)
{
    // Cancelling a timer does not call back a handler that is already queued. If deadline 5 has
    // expired and 6 is armed before its handler runs, the numbers differ and the old one does
    // nothing.
    const quint64 generation = ++m_timerGeneration;
    m_timer.expires_after(timeout);
    m_timer.async_wait([self = shared_from_this(), generation](const error_code &error) {
        if (!error && generation == self->m_timerGeneration)
            self->onDeadline();
    });
}

void HttpConnection::onDeadline()
{
    if (phase() == Phase::Reading) {
        // The read still waiting ends here, so that the close's own reading
        // is the only one.
        error_code ignored;
        m_socket.cancel(ignored);
        // This sets the phase to Writing before the cancelled read reports its error. The read's
        // handler then sees neither Waiting nor Reading and returns, where it would otherwise
        // close the socket under the 408.
        answer(serviceError(408, QStringLiteral("the request did not arrive in time")), {}, false);
        return;
    }
    // Idle between requests, an answer the client does not read, a close
    // that lingers: the connection ends.
    closeNow();
}

void HttpConnection::waitForRequest()
{
    setPhase(Phase::Waiting);
    arm(m_context->options.idleTimeout);
    // Bytes left over from the last read belong to the next request, which a client may send
    // before it has the answer to the first. They are parsed at once, as no further read might
    // ever end.
    if (m_buffer.size() > 0) {
        beginRequest();
        parseBuffered();
    } else {
        readMore();
    }
}

// The first byte of a request has come: the whole request has its deadline.
void HttpConnection::beginRequest()
{
    setPhase(Phase::Reading);
    m_requestStart = Clock::now();
    arm(m_context->options.requestTimeout);
}

void HttpConnection::readMore()
{
    // prepare() throws when asked for more than the buffer may hold, so the read is limited to the
    // room left.
    const std::size_t room = m_buffer.max_size() - m_buffer.size();
    m_socket.async_read_some(m_buffer.prepare(std::min(room, ReadChunk)),
                             [self = shared_from_this()](const error_code &error, std::size_t bytes) {
                                 // Past its deadline, the request's answer is on its way.
                                 if (self->phase() != Phase::Waiting && self->phase() != Phase::Reading)
                                     return;
                                 if (error) {
                                     self->closeNow();
                                     return;
                                 }
                                 self->m_buffer.commit(bytes);
                                 if (self->phase() == Phase::Waiting)
                                     self->beginRequest();
                                 self->parseBuffered();
                             });
}

// Feeds the reader until it has a whole request, refuses it or takes no more bytes, then acts on
// the state it is in. What it does not consume stays in the buffer, in front of whatever is read
// next.
void HttpConnection::parseBuffered()
{
    while (
        m_buffer.size() > 0
        && (m_reader.state() == RequestReader::State::Waiting || m_reader.state() == RequestReader::State::Reading)) {
        const auto bytes = m_buffer.data();
        const std::size_t used = m_reader.read(std::string_view(static_cast<const char *>(bytes.data()), bytes.size()));
        m_buffer.consume(used);
        if (used == 0)
            break;
    }
    switch (m_reader.state()) {
    case RequestReader::State::Complete: dispatch(); break;
    case RequestReader::State::Refused: answer(m_reader.refusal(), {}, false); break;
    case RequestReader::State::Waiting:
    case RequestReader::State::Reading: readMore(); break;
    }
}

// A request that never waits (the page, an icon, a refusal) is answered on
// the I/O thread; any other goes to a worker, as its handler may wait for a
// database session. The connection has no deadline meanwhile (the service
// keeps its own).
void HttpConnection::dispatch()
{
    setPhase(Phase::Working);
    // Makes a deadline handler that is already queued ineffective; cancel() alone would not.
    ++m_timerGeneration;
    m_timer.cancel();
    const WebRequest &request = m_reader.request();
    if (m_context->answersAtOnce && m_context->answersAtOnce(request)) {
        const auto started = Clock::now();
        WebResponse response = handled(*m_context, request);
        answer(std::move(response), Clock::now() - started, m_reader.keepAlive());
        return;
    }
    // Counted before the work is posted and taken back only after the answer has been posted, so
    // at zero no handler is queued or running and no answer is still held by a worker.
    ++m_context->handling;
    // The worker gets its own copy of the request, as m_reader belongs to the connection's
    // executor. The answer goes back there before m_reader is asked about keeping the connection
    // open.
    asio::post(m_context->workers, [self = shared_from_this(), request] {
        const auto started = Clock::now();
        WebResponse response = handled(*self->m_context, request);
        const auto handling = Clock::now() - started;
        asio::post(self->m_socket.get_executor(), [self, response = std::move(response), handling]() mutable {
            self->answer(std::move(response), handling, self->m_reader.keepAlive());
        });
        --self->m_context->handling;
    });
}

void HttpConnection::answer(WebResponse response, std::chrono::nanoseconds handling, bool mayKeepOpen)
{
    // A request that timed out or was refused has no complete method to tell of, so it is logged
    // as "-".
    const bool complete = m_reader.state() == RequestReader::State::Complete;
    AnsweredRequest answered{complete ? loggedMethod(m_reader.request().method) : QByteArrayLiteral("-"),
                             response.route,
                             response.status,
                             handling,
                             {},
                             response.poolWaitNs,
                             response.rulesNs,
                             response.loggedId};
    if (phase() == Phase::Closing) {
        // Handled, but the connection is gone (the client left, the drain
        // ended): the request is still told of.
        if (m_context->observer) {
            answered.total = Clock::now() - m_requestStart;
            m_context->observer(answered);
        }
        return;
    }
    ++m_answered;
    // With a limit of 100, the 100th answer makes 100 < 100 false and is the last one on this
    // connection.
    const bool keepOpen = mayKeepOpen && !m_draining && m_answered < m_context->options.maxRequestsPerConnection;
    const bool head = complete && m_reader.request().method == "HEAD";
    const auto out = message(response, m_reader.version(), handling, head);
    out->keep_alive(keepOpen);
    setPhase(Phase::Writing);
    arm(m_context->options.requestTimeout);
    // The write works on the message itself, so the handler holds it until the write has ended.
    http::async_write(m_socket, *out,
                      [self = shared_from_this(), out, keepOpen, answered](const error_code &error, std::size_t) {
                          self->afterAnswer(!error, keepOpen, answered);
                      });
}

void HttpConnection::afterAnswer(bool written, bool keepOpen, AnsweredRequest answered)
{
    if (m_context->observer) {
        // Taken after the write, so the total runs from the first byte of the request to the end
        // of the answer, and also covers a write that failed.
        answered.total = Clock::now() - m_requestStart;
        m_context->observer(answered);
    }
    // The phase is Closing here if the deadline passed or close() ran during the write.
    if (!written || phase() == Phase::Closing) {
        closeNow();
    } else if (!keepOpen || m_draining) {
        lingerThenClose();
    } else {
        // The reader has to be made ready first, as waitForRequest() may parse buffered bytes at
        // once.
        m_reader.next();
        waitForRequest();
    }
}

void HttpConnection::lingerThenClose()
{
    setPhase(Phase::Closing);
    error_code ignored;
    // Only the sending side ends: the client sees that the answer is over, while its own bytes can
    // still be read.
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    arm(LingerTime);
    m_buffer.clear();
    dropUntilClosed(0);
}

void HttpConnection::dropUntilClosed(std::size_t dropped)
{
    // The bytes are never committed, so each read uses the same room again. It ends with the
    // client's close, with more than LingerBytes read, or at the deadline.
    m_socket.async_read_some(m_buffer.prepare(ReadChunk),
                             [self = shared_from_this(), dropped](const error_code &error, std::size_t bytes) {
                                 if (error || dropped + bytes > LingerBytes) {
                                     self->closeNow();
                                     return;
                                 }
                                 self->dropUntilClosed(dropped + bytes);
                             });
}

// At least one worker, even if the options say 0 or less, as posted requests would otherwise never
// run. this->options is the member; the parameter of that name has been moved from.
HttpContext::HttpContext(HttpServer::Handler handler, HttpOptions options)
    : handler(std::move(handler)),
      options(std::move(options)),
      workers(std::size_t(std::max(1, this->options.workers)))
{
}

// The test and the entry are under one lock. The list does not own the connections; false tells
// the caller that this one was not taken in.
bool HttpContext::add(const std::shared_ptr<HttpConnection> &connection)
{
    std::lock_guard lock(m_mutex);
    if (stopping)
        return false;
    m_connections[connection.get()] = connection;
    return true;
}

void HttpContext::remove(const HttpConnection *connection)
{
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
}

// Only picks a connection; ending it is left to the caller. With a limit of 100, nothing is picked
// at 100 entries, and one at 101. Connections that are working or writing are not considered, so
// the result can be null even above the limit.
std::shared_ptr<HttpConnection> HttpContext::connectionToEvict()
{
    {
        std::lock_guard lock(m_mutex);
        if (int(m_connections.size()) <= options.maxConnections)
            return {};
    }
    // A copy, so that no connection ends (and leaves the list) under the lock.
    const std::vector<std::shared_ptr<HttpConnection>> list = connections();
    using Phase = HttpConnection::Phase;
    std::shared_ptr<HttpConnection> chosen;
    const auto before = [](const HttpConnection &a, const HttpConnection &b) {
        // The idle first, then those still reading; the oldest of each.
        if (a.phase() != b.phase())
            return a.phase() == Phase::Waiting;
        return a.phaseSince() < b.phaseSince();
    };
    for (const std::shared_ptr<HttpConnection> &connection : list) {
        const Phase phase = connection->phase();
        if ((phase == Phase::Waiting || phase == Phase::Reading) && !connection->isEvicted()
            && (!chosen || before(*connection, *chosen)))
            chosen = connection;
    }
    return chosen && chosen->markEvicted() ? chosen : nullptr;
}

std::vector<std::shared_ptr<HttpConnection>> HttpContext::connections()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<HttpConnection>> list;
    for (const auto &[key, weak] : m_connections) {
        // Fails for a connection whose last owner is gone but whose destructor has not yet taken
        // it off the list.
        if (std::shared_ptr<HttpConnection> connection = weak.lock())
            list.push_back(std::move(connection));
    }
    return list;
}

// Entries leave with the destructor, so empty means that no handler holds a connection any more,
// not merely that the sockets are closed.
bool HttpContext::isEmpty()
{
    std::lock_guard lock(m_mutex);
    return m_connections.empty();
}

} // namespace qavweb
