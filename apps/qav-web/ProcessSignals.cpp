/*
 * Turns three blocked signals into values read from a signalfd. next() polls for one outside the
 * event loop, while watch() waits on the same descriptor inside it and calls the callbacks; both
 * read through readSignal().
 */
#include "qav-web/ProcessSignals.h"

#include <cerrno>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace qavweb {

namespace {

// Used for the mask and for the signalfd alike: a signal that is in the descriptor's set but not
// blocked would still take its default action.
sigset_t serviceSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// The next signal read from the (non-blocking) signalfd; None when none is
// pending.
ProcessSignals::Signal readSignal(int fd)
{
    signalfd_siginfo info{};
    while (true) {
        const ssize_t n = ::read(fd, &info, sizeof info);
        if (n == ssize_t(sizeof info))
            return info.ssi_signo == SIGHUP ? ProcessSignals::Signal::Reload : ProcessSignals::Signal::Stop;
        if (n < 0 && errno == EINTR)
            continue;
        // Reached when nothing is pending and also on any read error other than an interruption.
        return ProcessSignals::Signal::None;
    }
}

} // namespace

void ProcessSignals::block()
{
    const sigset_t set = serviceSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ProcessSignals::ProcessSignals()
{
    const sigset_t set = serviceSignals();
    m_fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

ProcessSignals::~ProcessSignals()
{
    // Comes before the close, because the stream would otherwise close the same descriptor a
    // second time.
    unwatch();
    if (m_fd >= 0)
        ::close(m_fd);
}

ProcessSignals::Signal ProcessSignals::next(std::chrono::milliseconds wait)
{
    pollfd entry{m_fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, int(wait.count()));
    // A poll that is interrupted or fails also gives None, so None can come before `wait` has
    // passed.
    return ready > 0 ? readSignal(m_fd) : Signal::None;
}

void ProcessSignals::watch(boost::asio::io_context &io, std::function<void()> onStop, std::function<void()> onReload)
{
    m_onStop = std::move(onStop);
    m_onReload = std::move(onReload);
    m_stream = std::make_unique<boost::asio::posix::stream_descriptor>(io, m_fd);
    awaitNext();
}

void ProcessSignals::unwatch()
{
    // The descriptor stays this object's, to be closed by it.
    if (m_stream)
        m_stream->release();
    m_stream.reset();
}

void ProcessSignals::awaitNext()
{
    m_stream->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                         [this](const boost::system::error_code &error) {
                             if (error)
                                 return;
                             // Reads until nothing is pending, since one wake-up may stand for
                             // several different signals, such as a SIGHUP and a SIGTERM.
                             for (Signal signal = readSignal(m_fd); signal != Signal::None; signal = readSignal(m_fd)) {
                                 if (signal == Signal::Stop) {
                                     m_onStop();
                                     // No new wait is started, so this object leaves no work that
                                     // would keep the io_context running.
                                     return;
                                 }
                                 m_onReload();
                             }
                             awaitNext();
                         });
}

} // namespace qavweb
