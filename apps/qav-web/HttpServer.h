#pragma once

#include "qav-web/RequestReader.h"
#include "qav-web/WebMessages.h"

#include <QString>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace qavweb {

struct HttpContext;
class HttpAcceptor;

// How the HTTP side treats its connections. Deadlines: a connection waits
// `idleTimeout` for the first byte of a request, then `requestTimeout` for
// the whole request (header and body); the writing of an answer has
// `requestTimeout` too. The handler has none here: the service keeps its own.
struct HttpOptions
{
    QByteArray loginHeader = "X-QAV-User";
    HttpLimits limits;
    int ioThreads = 2;        // threads that read and write, and never block
    int workers = 32;         // requests handled at once (each may wait for a database session)
    int maxConnections = 512; // past it the longest idle connection is closed
    int maxRequestsPerConnection = 1000;
    std::chrono::milliseconds idleTimeout{5000};
    std::chrono::milliseconds requestTimeout{10000};
    std::chrono::milliseconds drainTime{10000}; // at a stop, for the requests being handled
};

// The HTTP side of the service over Boost.Asio: a few I/O threads read and
// write every connection asynchronously, so an idle or slow client costs a
// socket and a timer, never a thread; each complete request goes to a
// worker thread, which calls the handler (WebService::handle, which may wait
// for a database session), and its answer goes back in the order the
// requests came. Nothing here looks at what a request means.
class HttpServer
{
public:
    using Handler = std::function<WebResponse(const WebRequest &)>;
    using Observer = std::function<void(const AnsweredRequest &)>;
    using Rule = std::function<bool(const WebRequest &)>;

    HttpServer(boost::asio::io_context &io, Handler handler, HttpOptions options);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds the address; port 0 takes a free one. Returns the port, -1 on
    // failure.
    int bind(const QString &address, int port);
    // Called on an I/O thread after each answer (it must not block); set
    // before run().
    void setObserver(Observer observer);
    // The requests whose handler never waits (no database, no lock held
    // long): they are answered on the I/O thread, without a worker's two
    // thread switches. Set before run().
    void setAnswersAtOnce(Rule rule);

    // Serves on the I/O threads (this one among them) until stop() and the
    // drain that follows have ended; then waits for the handlers still
    // running, at most to the end of the drain time. False when one still
    // runs then.
    bool run();
    // Stops accepting, closes the connections that wait or are still reading
    // a request, and lets the requests being handled finish and be answered
    // within the drain time; then closes every connection. Any thread.
    void stop();

private:
    void accept();
    void admit(boost::asio::ip::tcp::socket socket);
    void awaitDrain();

    boost::asio::io_context &m_io;
    std::shared_ptr<HttpContext> m_context;
    std::unique_ptr<HttpAcceptor> m_acceptor;
};

} // namespace qavweb
