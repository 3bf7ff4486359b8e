#include "FileChoice.h"

#include "FileIo.h"
#include "HexReader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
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

enum class Opened { Read, Missing, Refused };

// Opens an existing regular file for reading: Missing when the name does not
// exist at all (not even as a dangling link), Refused when it exists but cannot
// be read (no permission, a folder, a device or a pipe). size is what the file
// system says the file holds.
Opened OpenExistingFile(const fs::path& path, HeldFile& file, std::uintmax_t& size)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        const fs::file_status link = fs::symlink_status(path, error);
        return link.type() == fs::file_type::not_found ? Opened::Missing : Opened::Refused;
    }
    if (!fs::is_regular_file(status))
        return Opened::Refused;
    file = HeldFile(detail::OpenFile(path, "rb"));
    if (!file.isOpen())
        return Opened::Refused;
    size = fs::file_size(path, error);
    if (error)
        size = 0;
    return Opened::Read;
}

// Fills the image with 0xFF and loads the open file into it in the given format,
// reading piece by piece so that no file is ever held whole: a plain binary file
// up to the image's size, an Intel HEX file up to its end record or its first bad
// line. False on a read error.
bool LoadOpenFile(std::FILE* file, std::uintmax_t size, ImageFormat format, MemoryImage& image,
                  FileChoiceResult& result)
{
    image.FillForLoad();
    if (format == ImageFormat::PlainBinary) {
        std::vector<std::uint8_t> piece(ImageCapacity);
        const std::size_t count = std::fread(piece.data(), 1, piece.size(), file);
        LoadBinaryFile({piece.data(), count}, image);
        // Short of the image's size the whole file has been read; else the file
        // system knows how far it goes on.
        result = {ChoiceKind::Loaded, {}, count < ImageCapacity ? count : std::max<std::uintmax_t>(size, count)};
        return !std::ferror(file);
    }

    HexLoader loader(image);
    if (!detail::FeedHexFile(file, loader))
        return false;
    const HexLoadResult loaded = loader.Finish();
    if (loaded.ok())
        result = {ChoiceKind::Loaded, {}, image.ImageEnd, loaded};
    else
        result = {ChoiceKind::LoadFailed, loaded.Message(), image.ImageEnd, loaded};
    return true;
}

// Loads an existing file into image. Refused (image untouched) when the file
// cannot be opened or read; Missing when it does not exist.
Opened LoadExistingFile(const fs::path& path, ImageFormat format, MemoryImage& image, FileChoiceResult& result)
{
    HeldFile file;
    std::uintmax_t size = 0;
    const Opened opened = OpenExistingFile(path, file, size);
    if (opened != Opened::Read)
        return opened;
    // Loaded aside first, so that a read error leaves the image as it was.
    auto loaded = std::make_unique<MemoryImage>();
    if (!LoadOpenFile(file.get(), size, format, *loaded, result))
        return Opened::Refused;
    image = *loaded;
    return Opened::Read;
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

    FileChoiceResult result;
    switch (LoadExistingFile(path, format, image, result)) {
    case Opened::Refused:
        return {ChoiceKind::CannotOpen, {}};
    case Opened::Read:
        state.FileHandle.close(); // an earlier new target is released
        if (result.Kind == ChoiceKind::Loaded) {
            state.FileReady = true;
            state.FileIsNew = false;
            state.NewTargetPath.clear();
        }
        return result;
    case Opened::Missing:
        break;
    }

    // Only a name that does not exist becomes a new target, created exclusively
    // so that nothing existing is ever emptied.
    HeldFile created(detail::CreateNewFile(path));
    if (!created.isOpen())
        return {ChoiceKind::CannotOpen, {}};
    state.FileHandle = std::move(created); // releases an earlier new target
    state.FileReady = true;
    state.FileIsNew = true;
    state.NewTargetPath = path;
    return {ChoiceKind::NewTarget, {}};
}

FileChoiceResult ReloadFile(const fs::path& path, ImageFormat format, MemoryImage& image, FileState& state)
{
    FileChoiceResult result;
    if (LoadExistingFile(path, format, image, result) != Opened::Read)
        return {ChoiceKind::CannotOpen, {}};
    if (result.Kind == ChoiceKind::Loaded) {
        state.FileReady = true;
        state.FileIsNew = false;
        state.NewTargetPath.clear();
    }
    return result;
}

bool HoldsIntelHex(const fs::path& path)
{
    auto scratch = std::make_unique<MemoryImage>();
    return LoadImageFile(path, ImageFormat::IntelHex, *scratch).Kind == ChoiceKind::Loaded;
}

FileChoiceResult LoadImageFile(const fs::path& path, ImageFormat format, MemoryImage& image)
{
    FileChoiceResult result;
    if (LoadExistingFile(path, format, image, result) != Opened::Read)
        return {ChoiceKind::CannotOpen, {}};
    return result;
}

} // namespace vetlis
