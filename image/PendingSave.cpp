#include "ImageWriters.h"

#include "FileIo.h"
#include "PlatformFiles.h"
#include "SaveFiles.h"

#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vetlis {

namespace fs = std::filesystem;

namespace {

bool WriteImage(std::FILE* file, ImageFormat format, const MemoryImage& image, std::uint32_t count)
{
    return format == ImageFormat::IntelHex ? WriteHexFile(file, image, count)
                                           : WriteBinaryFile(file, image, count);
}

// Flushes what the file system holds of file to the disk.
bool SyncFile(std::FILE* file)
{
    return std::fflush(file) == 0 && files::SyncFile(::fileno(file));
}

// A hidden file beside target, created exclusively, or nullptr with errno set.
std::FILE* CreateHiddenFile(const fs::path& target, fs::path& name)
{
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = detail::HiddenNameBeside(target, random());
        errno = 0;
        if (std::FILE* file = detail::OpenFile(name, "wbx"))
            return file;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return nullptr;
}

// The file a save goes to: the name itself, or the file a symbolic link names.
// Empty when the name is a link to nothing, which is never replaced by a file.
fs::path ResolveTarget(const fs::path& named)
{
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(named, error)))
        return named;
    const fs::path target = fs::canonical(named, error);
    return error ? fs::path() : target;
}

#ifndef _WIN32
// A folder that refuses a new file (its permissions, an immutable flag) may still
// let a file in it be written.
bool FolderRefusesNewFile(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// All of the file's bytes in the given format, made in memory first.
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
#endif

} // namespace

PendingSave::PendingSave(Way way, fs::path target, fs::path temporary, std::FILE* file)
    : way_(way), target_(std::move(target)), temporary_(std::move(temporary)), file_(file)
{
}

PendingSave::PendingSave(PendingSave&& other) noexcept
    : way_(other.way_), target_(std::move(other.target_)), temporary_(std::move(other.temporary_)),
      file_(other.file_)
{
    other.temporary_.clear();
    other.file_ = nullptr;
}

PendingSave::~PendingSave()
{
    // An unnamed file vanishes with its last descriptor.
    if (file_)
        std::fclose(file_);
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
}

std::optional<PendingSave> PendingSave::Begin(const fs::path& named)
{
    if (!named.has_filename())
        return std::nullopt;
    fs::path target = ResolveTarget(named);
    if (target.empty())
        return std::nullopt;

    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status))
        return std::nullopt; // a folder or a device is never replaced
    if (!exists && status.type() != fs::file_type::not_found)
        return std::nullopt; // cannot tell (no search permission on the folder, ...)

#ifndef _WIN32
    // An existing file must be writable: opened for writing, which neither empties
    // nor changes it, and kept open in case it is to be written in place.
    int existing = -1;
    struct stat replaced {};
    if (exists) {
        existing = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (existing < 0 || ::fstat(existing, &replaced) != 0 || !S_ISREG(replaced.st_mode)) {
            if (existing >= 0)
                ::close(existing);
            return std::nullopt;
        }
    }
    const auto inPlace = [&]() -> std::optional<PendingSave> {
        std::FILE* file = ::fdopen(existing, "wb");
        if (!file) {
            ::close(existing);
            return std::nullopt;
        }
        return PendingSave(Way::InPlace, std::move(target), {}, file);
    };
    // Every name of a hard-linked file must see the new contents.
    if (exists && replaced.st_nlink > 1)
        return inPlace();

    Way way = Way::Unnamed;
    fs::path hidden;
    std::FILE* file = nullptr;
    int fd = detail::CreateUnnamedFile(detail::FolderOf(target));
    if (fd < 0 && errno == EOPNOTSUPP) {
        way = Way::Named;
        if ((file = CreateHiddenFile(target, hidden)))
            fd = ::fileno(file);
    } else if (fd >= 0 && !(file = ::fdopen(fd, "wb"))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (exists && FolderRefusesNewFile(errno))
            return inPlace();
        if (existing >= 0)
            ::close(existing);
        return std::nullopt;
    }
    if (exists) {
        detail::TakeOwnerAndMode(fd, replaced);
        ::close(existing);
    }
    return PendingSave(way, std::move(target), std::move(hidden), file);
#else
    if (exists) {
        std::FILE* probe = detail::OpenFile(target, "r+b");
        if (!probe)
            return std::nullopt;
        std::fclose(probe);
    }
    fs::path hidden;
    std::FILE* file = CreateHiddenFile(target, hidden);
    if (!file)
        return std::nullopt;
    if (exists)
        fs::permissions(hidden, status.permissions(), error);
    return PendingSave(Way::Named, std::move(target), std::move(hidden), file);
#endif
}

bool PendingSave::Commit(ImageFormat format, const MemoryImage& image, std::uint32_t count)
{
    if (!file_)
        return false;
    if (way_ == Way::InPlace)
        return CommitInPlace(format, image, count);
    const bool written = WriteImage(file_, format, image, count) && SyncFile(file_);
    return CommitReplacing(written);
}

bool PendingSave::CommitReplacing(bool written)
{
    bool saved = written;
    std::error_code error;
#ifndef _WIN32
    // The unnamed file is linked while still open: closing it would destroy it.
    if (saved && way_ == Way::Unnamed)
        saved = detail::LinkIntoPlace(::fileno(file_), target_);
#endif
    saved = std::fclose(file_) == 0 && saved;
    file_ = nullptr;
    if (saved && way_ == Way::Named) {
        fs::rename(temporary_, target_, error);
        saved = !error;
    }
    if (!temporary_.empty() && !saved)
        fs::remove(temporary_, error);
    temporary_.clear();
    // Not reported: the new contents are already in place under the target's name.
    if (saved)
        (void)files::SyncFolder(detail::FolderOf(target_));
    return saved;
}

bool PendingSave::CommitInPlace(ImageFormat format, const MemoryImage& image, std::uint32_t count)
{
#ifndef _WIN32
    std::string bytes;
    bool saved = RenderImage(format, image, count, bytes) && detail::RewriteInPlace(::fileno(file_), bytes);
    saved = std::fclose(file_) == 0 && saved;
    file_ = nullptr;
    return saved;
#else
    (void)format, (void)image, (void)count;
    return false;
#endif
}

bool SaveImageFile(const fs::path& target, ImageFormat format, const MemoryImage& image,
                   std::uint32_t count)
{
    std::optional<PendingSave> save = PendingSave::Begin(target);
    return save && save->Commit(format, image, count);
}

} // namespace vetlis
