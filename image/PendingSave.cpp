#include "ImageWriters.h"

#include "FileIo.h"

#include <cerrno>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vetlis {

namespace fs = std::filesystem;

namespace {

// Flushes what the file system holds of file to the disk.
bool SyncFile(std::FILE* file)
{
#ifdef _WIN32
    return ::_commit(::_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

// Makes a rename in directory durable. Failure is not reported: the new contents
// are already in place under the target's name.
void SyncDirectory(const fs::path& directory)
{
#ifndef _WIN32
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)directory;
#endif
}

fs::path DirectoryOf(const fs::path& target)
{
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// ".name.1a2b3c4d.tmp" beside the target.
fs::path TemporaryName(const fs::path& target, std::uint32_t random)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix = ".";
    for (int shift = 28; shift >= 0; shift -= 4)
        suffix += digits[(random >> shift) & 0x0F];
    suffix += ".tmp";
    fs::path name = ".";
    name += target.filename();
    name += suffix;
    return DirectoryOf(target) / name;
}

} // namespace

PendingSave::PendingSave(fs::path target, fs::path temporary, std::FILE* file)
    : target_(std::move(target)), temporary_(std::move(temporary)), file_(file)
{
}

PendingSave::PendingSave(PendingSave&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), file_(other.file_)
{
    other.temporary_.clear();
    other.file_ = nullptr;
}

PendingSave::~PendingSave()
{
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

    std::error_code error;
    const fs::file_status status = fs::status(named, error);
    const bool exists = fs::exists(status);
    // A link is saved through: the file it names is replaced, the link stays.
    fs::path target = named;
    if (exists && fs::is_symlink(fs::symlink_status(named, error))) {
        target = fs::canonical(named, error);
        if (error)
            return std::nullopt;
    }
    if (exists) {
        // A folder or a device is never replaced. A file must be writable: opened
        // for update, which neither empties nor changes it.
        if (!fs::is_regular_file(status))
            return std::nullopt;
        std::FILE* probe = detail::OpenFile(target, "r+b");
        if (!probe)
            return std::nullopt;
        std::fclose(probe);
    } else if (status.type() != fs::file_type::not_found) {
        return std::nullopt; // cannot tell (no search permission on the folder, ...)
    }

    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path temporary = TemporaryName(target, random());
        errno = 0;
        if (std::FILE* file = detail::OpenFile(temporary, "wbx")) {
            // The replaced file keeps its permissions.
            if (exists)
                fs::permissions(temporary, status.permissions(), error);
            return PendingSave(std::move(target), std::move(temporary), file);
        }
        if (errno != EEXIST)
            break;
    }
    return std::nullopt;
}

bool PendingSave::Commit(ImageFormat format, const MemoryImage& image, std::uint32_t count)
{
    if (!file_)
        return false;
    bool saved = format == ImageFormat::IntelHex ? WriteHexFile(file_, image, count)
                                                 : WriteBinaryFile(file_, image, count);
    saved = saved && SyncFile(file_);
    saved = std::fclose(file_) == 0 && saved;
    file_ = nullptr;

    std::error_code error;
    if (saved) {
        fs::rename(temporary_, target_, error);
        saved = !error;
    }
    if (!saved) {
        fs::remove(temporary_, error);
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    SyncDirectory(DirectoryOf(target_));
    return true;
}

bool SaveImageFile(const fs::path& target, ImageFormat format, const MemoryImage& image,
                   std::uint32_t count)
{
    std::optional<PendingSave> save = PendingSave::Begin(target);
    return save && save->Commit(format, image, count);
}

} // namespace vetlis
