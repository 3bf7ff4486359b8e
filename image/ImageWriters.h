#pragma once

#include "ImageFormat.h"
#include "MemoryImage.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace vetlis {

// Appends the two upper-case hex digits of value to line and adds value to checksum.
void PutHexByte(std::string& line, std::uint8_t value, std::uint8_t& checksum);

// Both writers put the first count bytes of the image into file and report whether
// every byte reached it (written and flushed without an error). They do not close
// file. A count above ImageCapacity writes nothing and gives false.
// Intel HEX: data records of 16 bytes at 0, 16, 32 ... (the last may be shorter),
// then ":00000001FF"; upper-case digits, every line ended by CR LF.
bool WriteHexFile(std::FILE* file, const MemoryImage& image, std::uint32_t count);
bool WriteBinaryFile(std::FILE* file, const MemoryImage& image, std::uint32_t count);

// A save that either replaces the target whole or leaves it as it was: the bytes
// go to a temporary file beside the target, which is then renamed over it.
// Begin() before the chip is read tells early whether the target can be written
// at all; Commit() after the read writes and renames.
class PendingSave {
public:
    // Fails when no temporary file can be made beside target, or when target
    // exists and cannot be written (it is never emptied to find out) or is not a
    // regular file. A symbolic link to a file is saved through: the file it names
    // is replaced, the link stays. The saved file keeps the replaced one's
    // permissions.
    static std::optional<PendingSave> Begin(const std::filesystem::path& target);

    PendingSave(PendingSave&& other) noexcept;
    PendingSave& operator=(PendingSave&&) = delete;
    PendingSave(const PendingSave&) = delete;
    ~PendingSave(); // removes the temporary file unless committed

    // Writes the first count bytes, flushes them to disk and renames the temporary
    // file over the target. False on any failure (and on a second call); the
    // target is then untouched and the temporary file removed.
    bool Commit(ImageFormat format, const MemoryImage& image, std::uint32_t count);

private:
    PendingSave(std::filesystem::path target, std::filesystem::path temporary, std::FILE* file);
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
};

// Begin() and Commit() in one step.
bool SaveImageFile(const std::filesystem::path& target, ImageFormat format,
                   const MemoryImage& image, std::uint32_t count);

} // namespace vetlis
