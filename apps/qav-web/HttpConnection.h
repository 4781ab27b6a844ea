#pragma once

#include "qav-web/HttpServer.h"
#include "qav-web/RequestReader.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace qavweb {

class HttpConnection;

// What the connections of one server share; each connection holds it, so it
// lives as long as the last of them.
struct HttpContext
{
    HttpContext(HttpServer::Handler handler, HttpOptions options);

    // Registers a connection; false when the server stops.
    bool add(const std::shared_ptr<HttpConnection> &connection);
    void remove(const HttpConnection *connection);
    // The connection to close so that a new one finds room: the one idle the
    // longest, else the one that has been reading its request the longest;
    // nothing when there is room, or when every connection is at work.
    std::shared_ptr<HttpConnection> connectionToEvict();
    std::vector<std::shared_ptr<HttpConnection>> connections();
    bool isEmpty();

    const HttpServer::Handler handler;
    HttpServer::Observer observer;
    HttpServer::Rule answersAtOnce;
    const HttpOptions options;
    boost::asio::thread_pool workers;
    std::atomic<int> handling{0}; // handlers running or queued
    std::atomic<bool> stopping{false};

private:
    std::mutex m_mutex;
    std::map<const HttpConnection *, std::weak_ptr<HttpConnection>> m_connections;
};

// One client connection: reads requests through a RequestReader, hands each
// complete one to a worker and writes its answer, one request at a time, so
// pipelined requests are answered in their order. Every phase but the
// handler's has a deadline. Everything runs on the connection's strand.
class HttpConnection : public std::enable_shared_from_this<HttpConnection>
{
public:
    enum class Phase { Waiting, Reading, Working, Writing, Closing };
    using Clock = std::chrono::steady_clock;

    HttpConnection(boost::asio::ip::tcp::socket socket, std::shared_ptr<HttpContext> context);
    ~HttpConnection();

    void start();
    // Answers `response` and closes (a server that has no room).
    void refuse(WebResponse response);
    // Closes the connection unless a request is being handled or answered.
    void evict();
    // At a stop: closes it unless a request is being handled or answered,
    // which closes it after the answer.
    void drain();
    // Closes it whatever it does.
    void close();

    Phase phase() const { return m_phase.load(); }
    Clock::time_point phaseSince() const { return Clock::time_point(Clock::duration(m_phaseSince.load())); }
    bool isEvicted() const { return m_evicted.load(); }
    // True for the one caller that chose it first.
    bool markEvicted() { return !m_evicted.exchange(true); }

private:
    void setPhase(Phase phase);
    void closeNow();
    void arm(std::chrono::milliseconds timeout);
    void onDeadline();
    void waitForRequest();
    void beginRequest();
    void readMore();
    void parseBuffered();
    void dispatch();
    void answer(WebResponse response, std::chrono::nanoseconds handling, bool mayKeepOpen);
    void afterAnswer(bool written, bool keepOpen, AnsweredRequest answered);
    void lingerThenClose();
    void dropUntilClosed(std::size_t dropped);

    boost::asio::ip::tcp::socket m_socket;
    boost::asio::steady_timer m_timer;
    std::shared_ptr<HttpContext> m_context;
    boost::beast::flat_buffer m_buffer;
    RequestReader m_reader;
    std::atomic<Phase> m_phase{Phase::Waiting};
    std::atomic<Clock::rep> m_phaseSince{0};
    std::atomic<bool> m_evicted{false};
    quint64 m_timerGeneration = 0;
    int m_answered = 0;
    bool m_draining = false;
    Clock::time_point m_requestStart;
};

} // namespace qavweb
