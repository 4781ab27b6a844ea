// The yardstick of bench_refresh's peak memory: an empty Qt Widgets program
// that shows one window of the panel's size on the same platform, then prints
// its peak resident memory (VmHWM) in kB. With --text the window shows one
// line of text, so that the fonts are loaded as in any window with text.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(260, 420);
    if (app.arguments().contains(QStringLiteral("--text")))
        new QLabel(QStringLiteral("One line of text"), &window);
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            std::printf("peak-kb %ld\n", line.mid(6).trimmed().split(' ').first().toLong());
    }
    return 0;
}
