/*
 * Runs the accepting side of the server: bind() opens the listening socket, run() starts the
 * accept loop and lends the calling thread to the io_context, and stop() begins the drain. Each
 * accepted socket passes through admit(), which registers it in the shared HttpContext and then
 * starts it, refuses it or drops it. After a stop, awaitDrain() looks again and again until no
 * connection is left or the drain time is over, and run() returns once the loop has no work.
 */
#include "qav-web/HttpServer.h"

#include "qav-web/HttpConnection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <thread>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace qavweb {

class HttpAcceptor
{
public:
    explicit HttpAcceptor(asio::io_context &io) : acceptor(io), retry(io), drain(io) {}

    tcp::acceptor acceptor;
    asio::steady_timer retry; // after a failed accept (no file descriptor left)
    asio::steady_timer drain;
    // Set once, by stop(). The connections in awaitDrain() and the handlers in run() are measured
    // against this same moment, so the two waits share one drain time instead of adding up.
    std::chrono::steady_clock::time_point drainEnd;
};

HttpServer::HttpServer(asio::io_context &io, Handler handler, HttpOptions options)
    : m_io(io),
      m_context(std::make_shared<HttpContext>(std::move(handler), std::move(options))),
      m_acceptor(std::make_unique<HttpAcceptor>(io))
{
}

// Defined here because the header only declares HttpAcceptor, and unique_ptr needs the complete
// type to delete it.
HttpServer::~HttpServer() = default;

void HttpServer::setObserver(Observer observer)
{
    m_context->observer = std::move(observer);
}

void HttpServer::setAnswersAtOnce(Rule rule)
{
    m_context->answersAtOnce = std::move(rule);
}

int HttpServer::bind(const QString &address, int port)
{
    error_code error;
    tcp::resolver resolver(m_io);
    const auto endpoints = resolver.resolve(address.toStdString(), std::to_string(port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || endpoints.empty())
        return -1;
    // Only the first resolved endpoint is tried; a name with several addresses listens on one of
    // them.
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    tcp::acceptor &acceptor = m_acceptor->acceptor;
    // Each step runs only while `error` is clear, so the first failure falls through to the close.
    // The address option has to precede bind() to have an effect on it.
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        acceptor.close(error);
        return -1;
    }
    // Read back from the socket, since for port 0 the system has chosen the number.
    return acceptor.local_endpoint().port();
}

void HttpServer::accept()
{
    // The strand becomes the new socket's executor, so one connection's handlers never overlap
    // though several threads run the io_context.
    m_acceptor->acceptor.async_accept(asio::make_strand(m_io), [this](const error_code &error, tcp::socket socket) {
        // stop() closes the acceptor, which completes the pending accept; returning here without
        // another accept() ends the loop.
        if (!m_acceptor->acceptor.is_open())
            return;
        if (error) {
            // Accepting again at once would probably fail the same way and spin; the pause limits
            // this to about ten tries a second.
            m_acceptor->retry.expires_after(std::chrono::milliseconds(100));
            m_acceptor->retry.async_wait([this](const error_code &cancelled) {
                if (!cancelled)
                    accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

// A full server makes room by closing the longest idle connection; when every
// connection is at work, the newcomer is told so and closed.
void HttpServer::admit(tcp::socket socket)
{
    auto connection = std::make_shared<HttpConnection>(std::move(socket), m_context);
    if (!m_context->add(connection))
        return;
    // The newcomer is already registered, so the choice can fall on the newcomer itself: that is
    // the case of no room.
    const std::shared_ptr<HttpConnection> evicted = m_context->connectionToEvict();
    if (evicted == connection) {
        WebResponse busy = errorResponse(503, QStringLiteral("the service has no room for another connection"));
        addCommonHeaders(busy);
        connection->refuse(std::move(busy));
        return;
    }
    if (evicted)
        evicted->evict();
    connection->start();
}

bool HttpServer::run()
{
    accept();
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread serves too: ioThreads = 2 starts one extra thread.
    for (int i = 1; i < m_context->options.ioThreads; ++i)
        threads.emplace_back([this] { m_io.run(); });
    m_io.run();
    for (std::thread &thread : threads)
        thread.join();
    // Handlers that still run after the drain (a rule without a time limit)
    // have had their time: the caller ends without them.
    while (m_context->handling > 0 && std::chrono::steady_clock::now() < m_acceptor->drainEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_context->handling == 0;
}

void HttpServer::stop()
{
    asio::post(m_io, [this] {
        // A second stop() finds the flag set and leaves the running drain and its deadline alone.
        if (m_context->stopping.exchange(true))
            return;
        m_acceptor->drainEnd = std::chrono::steady_clock::now() + m_context->options.drainTime;
        error_code ignored;
        m_acceptor->acceptor.close(ignored);
        m_acceptor->retry.cancel();
        for (const std::shared_ptr<HttpConnection> &connection : m_context->connections())
            connection->drain();
        awaitDrain();
    });
}

// Looks every few milliseconds whether the last connection has closed; at the
// end of the drain time closes the rest.
void HttpServer::awaitDrain()
{
    if (m_context->isEmpty())
        return;
    if (std::chrono::steady_clock::now() >= m_acceptor->drainEnd) {
        for (const std::shared_ptr<HttpConnection> &connection : m_context->connections())
            connection->close();
        return;
    }
    m_acceptor->drain.expires_after(std::chrono::milliseconds(20));
    m_acceptor->drain.async_wait([this](const error_code &error) {
        if (!error)
            awaitDrain();
    });
}

} // namespace qavweb
