#include "SaveFilesPosix.h"

#include "platform/Files.h"
#include "SaveFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace vetlis::detail {

namespace fs = std::filesystem;

int CreateUnnamedFile(const fs::path& folder)
{
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // An old kernel takes the flag for O_DIRECTORY alone and says EISDIR.
    if (fd < 0 && errno == EISDIR)
        errno = EOPNOTSUPP;
    return fd;
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

namespace {

// Links the unnamed file open as fd to name, which must be free. Through
// /proc/self/fd, which needs no privilege; without /proc, by the descriptor
// itself, which the kernel allows to privileged processes only.
bool LinkUnnamed(int fd, const fs::path& name)
{
    const std::string open = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, open.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
#ifdef AT_EMPTY_PATH
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
#else
    return false;
#endif
}

} // namespace

bool LinkIntoPlace(int fd, const fs::path& target)
{
    if (LinkUnnamed(fd, target))
        return true;
    if (errno != EEXIST)
        return false;
    // A link never replaces an existing name, and removing the old file first
    // would leave a moment with no file at all. So the new file takes a hidden
    // name and is renamed over the old one: the folder holds the old file or the
    // new one at every moment, and the hidden name exists only for the two calls.
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path hidden = HiddenNameBeside(target, random());
        if (!LinkUnnamed(fd, hidden)) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(hidden.c_str(), target.c_str()) == 0)
            return true;
        ::unlink(hidden.c_str());
        return false;
    }
    return false;
}

void TakeOwnerAndMode(int fd, const struct stat& replaced)
{
    // A process that may not give the file away may still be allowed the group.
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    // After the owner: a change of owner clears the set-user and set-group bits.
    (void)::fchmod(fd, replaced.st_mode & 07777);
}

bool RewriteInPlace(int fd, const std::string& bytes)
{
    const auto size = static_cast<off_t>(bytes.size());
    // Room for the whole first, so that a full disk is found before any old byte
    // is overwritten. A file system that cannot reserve space still gets the
    // write, whose own failure is then the answer.
    const int reserved = ::posix_fallocate(fd, 0, size);
    if (reserved == ENOSPC || reserved == EDQUOT || reserved == EFBIG)
        return false;
    return ::lseek(fd, 0, SEEK_SET) == 0 && files::WriteAll(fd, bytes) == bytes.size()
        && ::ftruncate(fd, size) == 0 && files::SyncFile(fd);
}

bool FolderRefusesNewFile(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

bool RenderImage(ImageFormat format, const MemoryImage& image, std::uint32_t count, std::string& bytes)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (!memory)
        return false;
    const bool written = WriteImage(memory, format, image, count);
    const bool closed = std::fclose(memory) == 0;
    if (buffer) {
        bytes.assign(buffer, size);
        std::free(buffer);
    }
    return written && closed;
}

} // namespace vetlis::detail
