#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace qavweb {

// The signals that stop the service (SIGTERM, SIGINT) and make it read its
// tokens and settings again (SIGHUP). They are blocked in the program's first
// instruction, before any thread starts, so that every thread inherits the
// mask and no signal is ever delivered to a handler: one that comes stays
// pending until it is read from a signalfd, while the database opens or in
// the event loop. Nothing is lost between the two, and before the block the
// default action ends the process. A program started by the service would
// inherit the mask; the service starts none.
class ProcessSignals
{
public:
    enum class Signal { None, Stop, Reload };

    // Blocks the three signals in the calling thread; the first thing main()
    // does.
    static void block();

    // Opens the signalfd; block() must have run.
    ProcessSignals();
    ~ProcessSignals();
    ProcessSignals(const ProcessSignals &) = delete;
    ProcessSignals &operator=(const ProcessSignals &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Outside the event loop: the next pending signal, waiting at most
    // `wait` for one.
    Signal next(std::chrono::milliseconds wait);

    // In the event loop: calls `onStop` at the first stop signal (and waits
    // for no other signal after it, so that the loop can end), `onReload` at
    // each SIGHUP before it. A stop that was taken by next() is not seen here
    // again: the caller handles it.
    void watch(boost::asio::io_context &io, std::function<void()> onStop, std::function<void()> onReload);
    // Stops watching; before the event loop's io_context goes.
    void unwatch();

private:
    void awaitNext();

    int m_fd = -1;
    std::unique_ptr<boost::asio::posix::stream_descriptor> m_stream;
    std::function<void()> m_onStop;
    std::function<void()> m_onReload;
};

} // namespace qavweb
