#pragma once

// The file calls that differ between systems, for descriptors from ::open
// (POSIX) or ::_wopen with _O_BINARY (Windows). Each has a POSIX and a Windows
// side; the build picks one. Failures leave errno set.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vetlis::files {

// Opens path (wide names on Windows) with open()'s O_RDONLY, O_WRONLY, O_RDWR,
// O_CREAT, O_EXCL, O_TRUNC and O_APPEND; a new file gets mode 0644 where files
// have modes. The descriptor is not inherited by child processes and its bytes
// are never translated. -1 on failure.
int Open(const std::filesystem::path& path, int flags);

// Open's flag for an open that never waits: a named pipe without a reader is
// not waited for. 0 where opens never wait (Windows).
extern const int OpenWithoutWaiting;

// Closes a descriptor from Open.
bool Close(int fd);

// Writes all of bytes at the file's position, going on after an interrupted or
// partial write. Returns how many bytes were written: all of them, or fewer
// with errno saying why (a full disk, say), so that a caller can take a part
// back.
std::size_t WriteAll(int fd, std::string_view bytes);

// Flushes what the system holds of the file to the disk.
bool SyncFile(int fd);

// WriteAll, then SyncFile: true only when every byte is written and on the disk.
bool WriteAllAndSync(int fd, std::string_view bytes);

// Makes the names in folder durable: a new file, a rename. Where the system
// journals names by itself (Windows), there is nothing to do.
bool SyncFolder(const std::filesystem::path& folder);

// Writes all of bytes at offset, leaving the file's position where it was.
// Returns how many were written, as WriteAll does.
std::size_t WriteAt(int fd, std::string_view bytes, std::uint64_t offset);

// Cuts the file to size bytes (or lengthens it with zeros).
bool Truncate(int fd, std::uint64_t size);

struct FileStatus {
    std::uint64_t Size = 0;
    // A plain file: not a folder, pipe, terminal or device.
    bool Regular = false;
};
std::optional<FileStatus> StatusOf(int fd);

// Which file on which disk a name or an open file is: a device and inode on
// POSIX, a volume serial and file index on Windows. Two opens of one file have
// the same identity; a file put in place of another under the same name has
// another, so a run can tell its file was renamed away or replaced.
struct FileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> IdentityOf(int fd);
// None when the name leads to no file.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

enum class LockResult { Locked, HeldElsewhere, Failed };

// An exclusive lock on the open file, taken without waiting and held until the
// descriptor is closed. Held by another open of the same file, in this process
// or another, it is HeldElsewhere. Advisory on both sides: reading and writing
// the file stay open to everyone.
LockResult LockExclusive(int fd);

// The same lock, waited for as long as another holds it.
bool WaitForExclusiveLock(int fd);

// Gives the file at from the name to, unless a file or a link already has that
// name: nothing is ever replaced (errno EEXIST then). The file appears at its
// name whole, as it was written and synced, or not at all. from is gone
// afterwards either way but on failure.
bool PlaceNew(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the name (a file, a link); true when it is gone.
bool Remove(const std::filesystem::path& path);

// Reads up to size bytes at offset, leaving the file's position where it was.
// Returns how many were read (0 at the end), or -1.
std::ptrdiff_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);

} // namespace vetlis::files
