/*
 * Offers descriptor-based file calls on top of the C runtime, going down to Win32 for flushing,
 * locking and reads at an offset. For those, HandleOf turns the descriptor into a system handle
 * and SetErrnoFromLastError turns a failure into errno, so callers look in one place whichever
 * layer failed.
 */
#include "PlatformFiles.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace vetlis::files {

namespace {

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// errno for the last failed system call, as near as the C library has one.
void SetErrnoFromLastError()
{
    // Must run before another system call replaces the last error; codes not listed become EIO.
    switch (::GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_ACCESS_DENIED:
        errno = EACCES;
        break;
    case ERROR_INVALID_HANDLE:
        errno = EBADF;
        break;
    default:
        errno = EIO;
    }
}

// The lock covers one byte far past any data the project writes: Windows locks
// are mandatory, and a lock on the data would stop other readers.
constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD LockOffsetLow = 0xFFFFFFFE;

} // namespace

int Open(const std::filesystem::path& path, int flags)
{
    // Binary mode keeps the runtime from translating line endings, and no-inherit keeps child
    // processes from receiving the descriptor.
    return ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool Close(int fd)
{
    return ::_close(fd) == 0;
}

std::size_t WriteAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        // _write returns an int, so one call is capped at INT_MAX: 3221225472 bytes go as
        // 2147483647 and then 1073741825, if each call takes its whole piece.
        const unsigned piece = left > INT_MAX ? INT_MAX : static_cast<unsigned>(left);
        const int written = ::_write(fd, bytes.data() + done, piece);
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

bool SyncFile(int fd)
{
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (::FlushFileBuffers(handle))
        return true;
    SetErrnoFromLastError();
    return false;
}

bool WriteAllAndSync(int fd, std::string_view bytes)
{
    return WriteAll(fd, bytes) == bytes.size() && SyncFile(fd);
}

bool SyncFolder(const std::filesystem::path&)
{
    // Reports success without flushing anything.
    return true;
}

LockResult LockExclusive(int fd)
{
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return LockResult::Failed;
    }
    OVERLAPPED at{};
    at.Offset = LockOffsetLow;
    at.OffsetHigh = LockOffsetHigh;
    // Without the fail-immediately flag this call would wait until the other holder lets go.
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return LockResult::Locked;
    if (::GetLastError() == ERROR_LOCK_VIOLATION) {
        // The errno flock sets on POSIX when the lock is held elsewhere.
        errno = EWOULDBLOCK;
        return LockResult::HeldElsewhere;
    }
    SetErrnoFromLastError();
    return LockResult::Failed;
}

std::ptrdiff_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // A read at an offset moves the handle's position: it is put back after.
    const long long position = ::_lseeki64(fd, 0, SEEK_CUR);
    if (position < 0)
        return -1;
    OVERLAPPED at{};
    // Offset 0x100000005 splits into a low half of 5 and a high half of 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    // A larger size is cut here, so the caller must go by the returned count.
    const DWORD piece = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    // A read starting at the end of the file fails with ERROR_HANDLE_EOF; it counts as success
    // with read still 0, as pread would answer.
    const bool ok = ::ReadFile(handle, buffer, piece, &read, &at) || ::GetLastError() == ERROR_HANDLE_EOF;
    if (!ok)
        SetErrnoFromLastError();
    // The seek stands first in the condition so that the position is restored even after a failed
    // read.
    if (::_lseeki64(fd, position, SEEK_SET) < 0 || !ok)
        return -1;
    return static_cast<std::ptrdiff_t>(read);
}

} // namespace vetlis::files
