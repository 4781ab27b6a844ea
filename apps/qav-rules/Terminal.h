#pragma once

#include <QElapsedTimer>

namespace qavrules {

// Ctrl+C asks a long run to end after the records under way; a second one
// ends the program at once. Installed once, before the run.
void catchInterrupt();
// Whether Ctrl+C was pressed since catchInterrupt().
bool interruptRequested();

// Whether stderr is a terminal (the progress bar is drawn only there).
bool progressShown();

// A progress bar on stderr, redrawn at most ten times a second.
class ProgressBar
{
public:
    ProgressBar() { m_clock.start(); }

    void show(int done, int total);
    // After the run: ends the line of a bar that stopped short.
    void end(int done, int total);

private:
    QElapsedTimer m_clock;
    qint64 m_lastDraw = -1;
};

} // namespace qavrules
