#pragma once

#include <QByteArray>
#include <QString>

namespace qav {

// A connection's session number (@@spid) on one database file: unique among
// the connections open on that file at one time, in this process or any other.
// Each holder locks one byte of a file beside the database (its path and
// "-spid") at the offset of its number. Open-file-description locks conflict
// between connections of the same process too, and the kernel frees them when
// a process dies, so a crashed panel never keeps its number.
class SqliteSessionNumber
{
public:
    SqliteSessionNumber() = default;
    ~SqliteSessionNumber() { release(); }
    SqliteSessionNumber(const SqliteSessionNumber &) = delete;
    SqliteSessionNumber &operator=(const SqliteSessionNumber &) = delete;

    // Takes the lowest free number for the database at `databasePath` (its
    // canonical path) and returns it; throws Error when none can be taken.
    int acquire(const QString &databasePath);
    // Gives the number back; the last session of the file removes the file.
    // Safe to call twice.
    void release();

private:
    // Opens the file, made anew when the last session before this one
    // removed it, and holds its gate.
    void openGated();
    int takeFreeNumber(const QString &databasePath);
    // Closes the file without removing it, after a failed acquire.
    void abandon();

    int m_fd = -1;
    QByteArray m_filePath;
    QByteArray m_databasePath;
};

} // namespace qav
