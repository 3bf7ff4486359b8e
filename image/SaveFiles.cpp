/*
 * Holds the save steps common to all systems: making a hidden file in the target's own folder,
 * writing the image in the chosen format and flushing it to disk.
 */
#include "SaveFiles.h"

#include "FileIo.h"
#include "ImageWriters.h"
#include "platform/Files.h"

#include <cerrno>
#include <random>
#include <string>

namespace vetlis::detail {

namespace fs = std::filesystem;

fs::path FolderOf(const fs::path& target)
{
    // A bare file name has an empty parent path, which names no folder.
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

fs::path HiddenNameBeside(const fs::path& target, std::uint32_t random)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix = ".";
    // Highest four bits first with zeros kept, so 0x2F gives 0000002f.
    for (int shift = 28; shift >= 0; shift -= 4)
        suffix += digits[(random >> shift) & 0x0F];
    suffix += ".tmp";
    fs::path name = ".";
    name += target.filename();
    name += suffix;
    return FolderOf(target) / name;
}

std::FILE* CreateHiddenFile(const fs::path& target, fs::path& name)
{
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = HiddenNameBeside(target, random());
        // Cleared so that an EEXIST left from earlier cannot pass for this attempt's failure.
        errno = 0;
        if (std::FILE* file = detail::CreateNewFile(name))
            return file;
        // Only a taken name is worth another random one.
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return nullptr;
}

bool WriteImage(std::FILE* file, ImageFormat format, const MemoryImage& image, std::uint32_t count)
{
    return format == ImageFormat::IntelHex ? WriteHexFile(file, image, count)
                                           : WriteBinaryFile(file, image, count);
}

bool SyncFile(std::FILE* file)
{
    // fflush must come first: the system can sync only bytes that have left the stdio buffer.
    return std::fflush(file) == 0 && files::SyncFile(::fileno(file));
}

} // namespace vetlis::detail
