#include "data/SqliteSessionNumber.h"

#include "data/SqliteError.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qav {

namespace {

// Session numbers start where SQL Server's user sessions start; below 51 it
// keeps its own system sessions, and rules written for it may rely on that.
constexpr int FirstSessionId = 51;
constexpr int LastSessionId = 32767;

// The session-number file beside the database follows the database's
// permissions, as SQLite's own -wal and -shm files do: whoever may write the
// database may take a session number, whatever the umask of the process that
// made the file. The mode (and, for root, the owner) is set when the file is
// made and again at every start by its owner, so that a database shared after
// the file was made is shared with it. The last session to close removes the
// file, so the next start makes it anew from the database's permissions.
void followDatabase(int fd, const struct stat &database)
{
    struct stat file = {};
    if (::fstat(fd, &file) != 0)
        return;
    const bool root = ::geteuid() == 0;
    if (!root && file.st_uid != ::geteuid())
        return; // only the owner may change it; a user who can open it is served already
    // A failure leaves the file as it was, which is what an older copy of the
    // system made too.
    if ((file.st_mode & 0777) != (database.st_mode & 0777))
        (void)::fchmod(fd, database.st_mode & 0777);
    if (root && (file.st_uid != database.st_uid || file.st_gid != database.st_gid))
        (void)::fchown(fd, database.st_uid, database.st_gid);
}

int openSessionFile(const QByteArray &path, const QByteArray &databasePath)
{
    struct stat database = {};
    if (::stat(databasePath.constData(), &database) != 0)
        database.st_mode = 0644;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, database.st_mode & 0777);
    if (fd >= 0)
        followDatabase(fd, database);
    return fd;
}

// Byte 0 of the session file is its gate: every open session holds a read
// lock on it, and the file is removed only under a write lock on the whole
// file, which no other session's lock allows.
bool lockGate(int fd)
{
    struct flock gate = {};
    gate.l_type = F_RDLCK;
    gate.l_whence = SEEK_SET;
    gate.l_start = 0;
    gate.l_len = 1;
    // Waits only while a closing session removes the file, a moment.
    int rc;
    do
        rc = ::fcntl(fd, F_OFD_SETLKW, &gate);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Whether `fd` is still the file at `path`: a session that closed meanwhile
// may have removed it, and a lock on a removed file guards nothing.
bool isStillAt(int fd, const QByteArray &path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::stat(path.constData(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

// Removes the session file when no other session holds it.
void removeIfLast(int fd, const QByteArray &path)
{
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0 && isStillAt(fd, path))
        (void)::unlink(path.constData());
}

// Locks the byte of one number: true when it is free, false when another
// session holds it; throws for any other failure.
bool lockNumber(int fd, int number, const QByteArray &path)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = number;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return true;
    const int error = errno;
    if (error != EAGAIN && error != EACCES)
        throw sqlite::fileError(SQLITE_IOERR_LOCK,
                                QStringLiteral("Cannot lock the session file ") + QString::fromLocal8Bit(path), error);
    return false;
}

} // namespace

int SqliteSessionNumber::acquire(const QString &databasePath)
{
    release();
    m_databasePath = QFile::encodeName(databasePath);
    m_filePath = QFile::encodeName(databasePath + QStringLiteral("-spid"));
    try {
        openGated();
        return takeFreeNumber(databasePath);
    } catch (...) {
        abandon();
        throw;
    }
}

void SqliteSessionNumber::openGated()
{
    for (;;) {
        m_fd = openSessionFile(m_filePath, m_databasePath);
        if (m_fd < 0) {
            const int error = errno;
            throw sqlite::fileError(
                SQLITE_CANTOPEN, QStringLiteral("Cannot open the session file ") + QString::fromLocal8Bit(m_filePath),
                error);
        }
        if (!lockGate(m_fd)) {
            const int error = errno;
            throw sqlite::fileError(
                SQLITE_IOERR_LOCK, QStringLiteral("Cannot lock the session file ") + QString::fromLocal8Bit(m_filePath),
                error);
        }
        if (isStillAt(m_fd, m_filePath))
            return;
        ::close(m_fd); // removed by the last session before ours; make it anew
    }
}

int SqliteSessionNumber::takeFreeNumber(const QString &databasePath)
{
    for (int number = FirstSessionId; number <= LastSessionId; ++number) {
        if (lockNumber(m_fd, number, m_filePath))
            return number;
    }
    throw sqlite::error(SQLITE_BUSY, QStringLiteral("No free session number for %1.").arg(databasePath));
}

void SqliteSessionNumber::abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SqliteSessionNumber::release()
{
    if (m_fd < 0)
        return;
    removeIfLast(m_fd, m_filePath);
    ::close(m_fd); // frees the session number
    m_fd = -1;
}

} // namespace qav
