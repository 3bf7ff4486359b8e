/*
 * Wraps the POSIX calls for descriptors, giving them the results the header promises and leaving
 * errno to say why one failed. Reads, writes, syncs, locks and truncations that a signal
 * interrupts with EINTR are started again, so callers do not see that error from them. Writes go
 * on from the byte they reached, and a count below the requested size is how failure shows. No
 * state is kept here between calls: position and lock belong to the open file behind the
 * descriptor.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vetlis::files {

const int OpenWithoutWaiting = O_NONBLOCK;

int Open(const std::filesystem::path& path, int flags)
{
    while (true) {
        // O_CLOEXEC is set in the open itself, so no other thread can fork and exec between the
        // open and a later fcntl. The mode counts only when O_CREAT makes a file, and the umask
        // still narrows it.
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
    while (done < bytes.size()) {
        // Asks only for what is left: of 10 bytes with 4 written, the next call starts at byte 4
        // and asks for 6.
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
    // A short write skips the sync, so errno still holds the write's reason.
    return WriteAll(fd, bytes) == bytes.size() && SyncFile(fd);
}

bool SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = SyncFile(fd);
    // close() may change errno, and the caller needs the one from the sync.
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return synced;
}

LockResult LockExclusive(int fd)
{
    // flock ties the lock to the open file, not to the process, which is why a second open in the
    // same process is refused as well.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return LockResult::HeldElsewhere;
        if (errno != EINTR)
            return LockResult::Failed;
    }
    return LockResult::Locked;
}

bool WaitForExclusiveLock(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::size_t WriteAt(int fd, std::string_view bytes, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            break;
        if (written == 0) {
            errno = EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

bool Truncate(int fd, std::uint64_t size)
{
    while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::optional<FileStatus> StatusOf(int fd)
{
    // none
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return FileStatus{static_cast<std::uint64_t>(status.st_size), S_ISREG(status.st_mode)};
}

std::optional<FileIdentity> IdentityOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path)
{
    struct stat status {};
    // stat follows symbolic links, so the identity is that of the file a link leads to, comparable
    // with one taken from its open descriptor.
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// A hard link never replaces a name; where the file system has none (FAT,
// some network shares), a rename that may not replace does the same.
bool PlaceNew(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    // Only these errors can mean that hard links are not to be had here. Others, EEXIST above all,
    // are final and go to the caller.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    // RENAME_NOREPLACE makes the kernel check and rename in one step, so a name that appears
    // meanwhile is not overwritten.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool Remove(const std::filesystem::path& path)
{
    // A name that was already missing counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::ptrdiff_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    while (true) {
        // pread takes its own offset and leaves the file position alone. A short count goes back
        // as it is; only an interrupted read is repeated.
        const ssize_t read = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (read >= 0 || errno != EINTR)
            return read;
    }
}

} // namespace vetlis::files
