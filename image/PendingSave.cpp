#include "ImageWriters.h"

#include "platform/Files.h"
#include "SaveFiles.h"

#include <cstdio>
#include <system_error>

namespace vetlis {

namespace fs = std::filesystem;

namespace {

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
    return BeginOnThisSystem(std::move(target), status);
}

bool PendingSave::Commit(ImageFormat format, const MemoryImage& image, std::uint32_t count)
{
    if (!file_)
        return false;
    if (way_ == Way::InPlace)
        return CommitInPlace(format, image, count);
    const bool written = detail::WriteImage(file_, format, image, count) && detail::SyncFile(file_);
    return CommitReplacing(written);
}

bool PendingSave::CommitReplacing(bool written)
{
    bool saved = written;
    std::error_code error;
    if (saved && way_ == Way::Unnamed)
        saved = NameNewFile();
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

bool SaveImageFile(const fs::path& target, ImageFormat format, const MemoryImage& image,
                   std::uint32_t count)
{
    std::optional<PendingSave> save = PendingSave::Begin(target);
    return save && save->Commit(format, image, count);
}

} // namespace vetlis
