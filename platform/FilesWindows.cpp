/*
 * Gives the POSIX-like file calls on Windows by pairing C library descriptors with the system
 * handles beneath them. Open makes a handle and wraps it in a descriptor, which owns it from then
 * on; the other calls borrow the handle back through HandleOf when they need the system directly.
 * System errors are turned into errno, so callers handle failures as they do on POSIX. Reads and
 * writes at an offset move the shared file position for a moment and then restore it, so two
 * threads must not use one descriptor at the same time.
 */
#include "platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace vetlis::files {

namespace {

// The descriptor keeps ownership: the handle must not be closed by whoever asks for it. A bad
// descriptor gives INVALID_HANDLE_VALUE, which callers test before use.
HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// errno for the last failed system call, as near as the C library has one.
void SetErrnoFromLastError()
{
    // Must run straight after the failed call, since another system call may overwrite the last
    // error.
    switch (::GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_INVALID_HANDLE:
        errno = EBADF;
        break;
    // Anything without a close match becomes a general I/O error, so errno is never left stale.
    default:
        errno = EIO;
    }
}

// The lock covers one byte far past any data the project writes: Windows locks
// are mandatory, and a lock on the data would stop other readers.
constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;
// Together the halves make offset 0x7FFFFFFFFFFFFFFE. One byte locked there ends at the largest
// signed 64-bit offset, so the range does not overflow. Both lock functions must use the same
// byte, or they would not exclude each other.
constexpr DWORD LockOffsetLow = 0xFFFFFFFE;

// Turns the open() flags into the one creation mode CreateFileW takes. The order of the tests
// matters: _O_CREAT with _O_EXCL comes first, so an existing file is refused even if _O_TRUNC is
// given too, and plain _O_CREAT is reached only when neither of the others applies.
DWORD CreationOf(int flags)
{
    if ((flags & _O_CREAT) && (flags & _O_EXCL))
        return CREATE_NEW;
    if ((flags & _O_CREAT) && (flags & _O_TRUNC))
        return CREATE_ALWAYS;
    if (flags & _O_CREAT)
        return OPEN_ALWAYS;
    if (flags & _O_TRUNC)
        return TRUNCATE_EXISTING;
    return OPEN_EXISTING;
}

DWORD AccessOf(int flags)
{
    switch (flags & (_O_RDONLY | _O_WRONLY | _O_RDWR)) {
    case _O_WRONLY: return GENERIC_WRITE;
    case _O_RDWR: return GENERIC_READ | GENERIC_WRITE;
    // _O_RDONLY is zero, so it has no bit to test and falls to the default.
    default: return GENERIC_READ;
    }
}

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    // The index comes in two 32-bit halves: high 1 and low 5 give 0x100000005. The high half is
    // widened before the shift, which would otherwise push it out of 32 bits.
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

} // namespace

const int OpenWithoutWaiting = 0;

// Opened with every sharing mode, as a POSIX open is: another program may read
// it, and the name may be renamed away or replaced (logrotate's way) while the
// file is open, which FileIdentity then tells.
int Open(const std::filesystem::path& path, int flags)
{
    // With null security attributes the handle is not inherited by child processes.
    const HANDLE handle = ::CreateFileW(path.c_str(), AccessOf(flags),
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        CreationOf(flags), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return -1;
    }
    // Only the access and append flags matter now, as creation and truncation are already done.
    // _O_BINARY stops the C library from turning line feeds into CR LF.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                     (flags & (_O_RDONLY | _O_WRONLY | _O_RDWR | _O_APPEND)) | _O_BINARY);
    // Until the descriptor exists the handle is still ours, so a failure here must close it or it
    // leaks.
    if (fd < 0)
        ::CloseHandle(handle);
    return fd;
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
        // _write returns an int, so a piece is held to INT_MAX. For 3221225472 bytes the first
        // call asks for 2147483647 and the next, if all went through, for 1073741825.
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
    // FlushFileBuffers needs a handle with write access; on a descriptor opened only for reading
    // it fails.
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
    // FAIL_IMMEDIATELY makes the call return at once. The lock is one byte long (low 1, high 0) at
    // the offset in the OVERLAPPED, which is needed even though the handle is synchronous.
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return LockResult::Locked;
    // Only a lock violation means another holder; other errors are reported as failures so that
    // callers do not take them for a busy file.
    if (::GetLastError() == ERROR_LOCK_VIOLATION) {
        errno = EWOULDBLOCK;
        return LockResult::HeldElsewhere;
    }
    SetErrnoFromLastError();
    return LockResult::Failed;
}

bool WaitForExclusiveLock(int fd)
{
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    OVERLAPPED at{};
    at.Offset = LockOffsetLow;
    at.OffsetHigh = LockOffsetHigh;
    // Without FAIL_IMMEDIATELY, and on a synchronous handle, this blocks until the byte is free.
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at))
        return true;
    SetErrnoFromLastError();
    return false;
}

std::size_t WriteAt(int fd, std::string_view bytes, std::uint64_t offset)
{
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return 0;
    }
    // A write at an offset moves the handle's position: it is put back after.
    const long long position = ::_lseeki64(fd, 0, SEEK_CUR);
    // A descriptor that cannot seek, such as a pipe, ends here with nothing written.
    if (position < 0)
        return 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t at = offset + done;
        // The system takes the offset in two halves: 0x100000010 becomes high 1 and low 0x10. It
        // is worked out afresh for each piece, as done grows.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = bytes.size() - done;
        const DWORD piece = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data() + done, piece, &written, &where)) {
            SetErrnoFromLastError();
            break;
        }
        if (written == 0) {
            errno = EIO;
            break;
        }
        done += written;
    }
    // The seek may change errno, which must still explain a short count.
    const int savedErrno = errno;
    ::_lseeki64(fd, position, SEEK_SET);
    errno = savedErrno;
    return done;
}

bool Truncate(int fd, std::uint64_t size)
{
    // The C library takes a signed size, and a larger value would turn negative in the cast.
    if (size > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    // _chsize_s returns an error code, zero for success, and fills added length with zeros.
    return ::_chsize_s(fd, static_cast<long long>(size)) == 0;
}

std::optional<FileStatus> StatusOf(int fd)
{
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return std::nullopt;
    }
    FileStatus status;
    // Pipes and consoles have no size to ask for. They are a valid answer, size 0 and not regular,
    // rather than a failure.
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return status;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    status.Size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    status.Regular = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return status;
}

std::optional<FileIdentity> IdentityOf(int fd)
{
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return std::nullopt;
    }
    return IdentityOfHandle(handle);
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path)
{
    // No access asked for: only the file's information is read, and a file
    // locked or open elsewhere is looked at all the same.
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The open needs FILE_FLAG_BACKUP_SEMANTICS to accept folders too, so a path to a folder also
    // has an identity.
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = IdentityOfHandle(handle);
    ::CloseHandle(handle);
    return identity;
}

// A move without MOVEFILE_REPLACE_EXISTING never replaces a name, and on
// one volume it is a rename: the file appears whole or not at all.
bool PlaceNew(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // WRITE_THROUGH returns only once the move is on the disk, which matters because SyncFolder
    // does nothing here. Copying is not allowed either, so a target on another volume fails
    // instead of appearing piece by piece.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    SetErrnoFromLastError();
    return false;
}

bool Remove(const std::filesystem::path& path)
{
    // The last error is looked at only when the delete failed; a file that was not there counts as
    // gone.
    if (::DeleteFileW(path.c_str()) != 0 || ::GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    SetErrnoFromLastError();
    return false;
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
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    const DWORD piece = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    // Reading at or past the end with an OVERLAPPED fails with ERROR_HANDLE_EOF. That is taken as
    // success with read still 0, the end-of-file answer callers expect.
    const bool ok = ::ReadFile(handle, buffer, piece, &read, &at) || ::GetLastError() == ERROR_HANDLE_EOF;
    if (!ok)
        SetErrnoFromLastError();
    // The seek stands first in the condition so that the position is put back even after a failed
    // read.
    if (::_lseeki64(fd, position, SEEK_SET) < 0 || !ok)
        return -1;
    return static_cast<std::ptrdiff_t>(read);
}

} // namespace vetlis::files
