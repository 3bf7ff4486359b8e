/*
 * Wraps POSIX descriptor calls so that callers need not deal with interrupted or partial ones.
 * Open, WriteAll, SyncFile, LockExclusive and ReadAt repeat a call that a signal cut short; other
 * failures go back through the return value with errno set. SyncFolder puts a directory through
 * the same flush as a file.
 */
#include "PlatformFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vetlis::files {

int Open(const std::filesystem::path& path, int flags)
{
    while (true) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

bool Close(int fd)
{
    // Linux releases the descriptor even when close() is interrupted: never again.
    return ::close(fd) == 0 || errno == EINTR;
}

std::size_t WriteAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    // If write() takes 4 of 10 bytes, the next turn offers the other 6; a result below
    // bytes.size() means failure.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            break;
        if (written == 0) {
            errno = EIO; // no progress and no reason: never loop on it
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

bool SyncFile(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool WriteAllAndSync(int fd, std::string_view bytes)
{
    return WriteAll(fd, bytes) == bytes.size() && SyncFile(fd);
}

bool SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = SyncFile(fd);
    // close() may change errno, and the caller needs the one from the flush.
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return synced;
}

LockResult LockExclusive(int fd)
{
    // The lock belongs to this opening of the file, so a second Open of it conflicts even within
    // one process.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return LockResult::HeldElsewhere;
        if (errno != EINTR)
            return LockResult::Failed;
    }
    return LockResult::Locked;
}

std::ptrdiff_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    while (true) {
        // pread leaves the descriptor's own position alone.
        const ssize_t read = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (read >= 0 || errno != EINTR)
            return read;
    }
}

} // namespace vetlis::files
