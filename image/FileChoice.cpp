#include "FileChoice.h"

#include "FileIo.h"
#include "HexReader.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

namespace vetlis {

namespace fs = std::filesystem;

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept
{
    if (this != &other) {
        close();
        file_ = other.file_;
        other.file_ = nullptr;
    }
    return *this;
}

void HeldFile::close()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

namespace {

// Reads file to its end, or at most limit bytes, into bytes; expected is the size
// the file is thought to have. False on a read error.
bool ReadContents(std::FILE* file, std::size_t limit, std::uintmax_t expected,
                  std::vector<std::uint8_t>& bytes)
{
    // One byte more than expected, so that the end shows in the first read.
    bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(limit, expected + 1)));
    std::size_t used = 0;
    while (true) {
        used += std::fread(bytes.data() + used, 1, bytes.size() - used, file);
        if (used < bytes.size() || used == limit)
            break;
        bytes.resize(std::min(limit, 2 * used)); // the file has grown meanwhile
    }
    bytes.resize(used);
    return !std::ferror(file);
}

enum class Opened { Read, Missing, Refused };

// Opens an existing regular file for reading and takes its contents: Missing when
// the name does not exist at all (not even as a dangling link), Refused when it
// exists but cannot be read (no permission, a folder, a device or a pipe, a read
// error).
Opened ReadExistingFile(const fs::path& path, ImageFormat format, std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        const fs::file_status link = fs::symlink_status(path, error);
        return link.type() == fs::file_type::not_found ? Opened::Missing : Opened::Refused;
    }
    if (!fs::is_regular_file(status))
        return Opened::Refused;
    HeldFile file(detail::OpenFile(path, "rb"));
    if (!file.isOpen())
        return Opened::Refused;
    // A plain binary load takes at most the image's size; Intel HEX reads the
    // file whole, up to its end record.
    const std::size_t limit = format == ImageFormat::PlainBinary ? ImageCapacity : SIZE_MAX;
    const std::uintmax_t size = fs::file_size(path, error);
    return ReadContents(file.get(), limit, error ? 0 : size, bytes) ? Opened::Read : Opened::Refused;
}

// Fills the image with 0xFF and loads the contents in the given format.
FileChoiceResult LoadContents(std::span<const std::uint8_t> bytes, ImageFormat format,
                              MemoryImage& image)
{
    image.FillForLoad();
    if (format == ImageFormat::IntelHex) {
        const HexLoadResult result = LoadHexFile(bytes, image);
        if (!result.ok())
            return {ChoiceKind::LoadFailed, result.Message()};
    } else {
        LoadBinaryFile(bytes, image);
    }
    return {ChoiceKind::Loaded, {}};
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, error);
}

} // namespace

FileChoiceResult ChooseFile(const fs::path& path, ImageFormat format, MemoryImage& image,
                            FileState& state)
{
    // The new target still held, chosen once more: it stays the target, under
    // the name it was chosen by this time.
    if (state.FileHandle.isOpen() && SameFile(path, state.NewTargetPath)) {
        state.NewTargetPath = path;
        return {ChoiceKind::NewTarget, {}};
    }

    std::vector<std::uint8_t> bytes;
    switch (ReadExistingFile(path, format, bytes)) {
    case Opened::Refused:
        return {ChoiceKind::CannotOpen, {}};
    case Opened::Read: {
        state.FileHandle.close(); // an earlier new target is released
        FileChoiceResult result = LoadContents(bytes, format, image);
        if (result.Kind == ChoiceKind::Loaded) {
            state.FileReady = true;
            state.FileIsNew = false;
            state.NewTargetPath.clear();
        }
        return result;
    }
    case Opened::Missing:
        break;
    }

    // Only a name that does not exist becomes a new target, created exclusively
    // so that nothing existing is ever emptied.
    HeldFile created(detail::OpenFile(path, "wbx"));
    if (!created.isOpen())
        return {ChoiceKind::CannotOpen, {}};
    state.FileHandle = std::move(created); // releases an earlier new target
    state.FileReady = true;
    state.FileIsNew = true;
    state.NewTargetPath = path;
    return {ChoiceKind::NewTarget, {}};
}

FileChoiceResult LoadImageFile(const fs::path& path, ImageFormat format, MemoryImage& image)
{
    std::vector<std::uint8_t> bytes;
    if (ReadExistingFile(path, format, bytes) != Opened::Read)
        return {ChoiceKind::CannotOpen, {}};
    return LoadContents(bytes, format, image);
}

} // namespace vetlis
