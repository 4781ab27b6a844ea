/*
 * Handles Ctrl+C and draws the progress bar for long runs. The signal handler does no more than
 * set a flag, which the run polls through interruptRequested().
 */
#include "qav-rules/Terminal.h"

#include "qav-rules/Command.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace qavrules {

namespace {

// Atomic because a signal handler writes it while ordinary code reads it.
std::atomic<bool> interrupted{false};

void onInterrupt(int)
{
    interrupted = true;
}

} // namespace

void catchInterrupt()
{
    struct sigaction action
    {
    };
    action.sa_handler = onInterrupt;
    // Restores the default action once the handler has been entered, which is how a second Ctrl+C
    // ends the program.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested()
{
    return interrupted.load();
}

bool progressShown()
{
    return isatty(STDERR_FILENO);
}

void ProgressBar::show(int done, int total)
{
    // The first call (m_lastDraw is -1) and the last one (done equals total) are drawn regardless
    // of the interval.
    if (done < total && m_lastDraw >= 0 && m_clock.elapsed() - m_lastDraw < 100)
        return;
    m_lastDraw = m_clock.elapsed();
    const double seconds = double(m_clock.elapsed()) / 1000.0;
    const double rate = seconds > 0 ? done / seconds : 0.0;
    const int left = rate > 0 ? int((total - done) / rate) : 0;
    // Whole-number division rounds down: 45 of 120 records fill 11 of the 30 places.
    const int filled = total > 0 ? 30 * done / total : 30;
    printTo(stderr, QStringLiteral("\r[%1%2] %3/%4 records  %5/s  %6:%7 left ")
                        .arg(QString(filled, u'#'), QString(30 - filled, u'.'))
                        .arg(done)
                        .arg(total)
                        .arg(rate, 0, 'f', 1)
                        .arg(left / 60)
                        .arg(left % 60, 2, 10, QChar(u'0')));
    if (done == total)
        printTo(stderr, QStringLiteral("\n"));
}

void ProgressBar::end(int done, int total)
{
    if (done < total)
        printTo(stderr, QStringLiteral("\n"));
}

} // namespace qavrules
