#include "ImageWriters.h"

#include "SaveFiles.h"
#include "SaveFilesPosix.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vetlis {

namespace fs = std::filesystem;

std::optional<PendingSave> PendingSave::BeginOnThisSystem(fs::path target, const fs::file_status& status)
{
    const bool exists = fs::exists(status);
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
        if ((file = detail::CreateHiddenFile(target, hidden)))
            fd = ::fileno(file);
    } else if (fd >= 0 && !(file = ::fdopen(fd, "wb"))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (exists && detail::FolderRefusesNewFile(errno))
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
}

bool PendingSave::NameNewFile()
{
    // The unnamed file is linked while still open: closing it would destroy it.
    return detail::LinkIntoPlace(::fileno(file_), target_);
}

bool PendingSave::CommitInPlace(ImageFormat format, const MemoryImage& image, std::uint32_t count)
{
    std::string bytes;
    bool saved = detail::RenderImage(format, image, count, bytes) && detail::RewriteInPlace(::fileno(file_), bytes);
    saved = std::fclose(file_) == 0 && saved;
    file_ = nullptr;
    return saved;
}

} // namespace vetlis
