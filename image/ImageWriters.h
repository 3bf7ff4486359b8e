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

// Both writers put the first count bytes of the image (count <= ImageCapacity) into
// file and report whether every byte reached it (flushed). They do not close file.
bool WriteHexFile(std::FILE* file, const MemoryImage& image, std::uint32_t count);
bool WriteBinaryFile(std::FILE* file, const MemoryImage& image, std::uint32_t count);

// A save that either replaces the target whole or leaves it as it was: the bytes
// go to a temporary file beside the target, which is then renamed over it.
// Begin() before the chip is read tells early whether the target can be written
// at all; Commit() after the read writes and renames.
class PendingSave {
public:
    // Fails when no temporary file can be made beside target, or when target
    // exists and cannot be written (it is never emptied to find out).
    static std::optional<PendingSave> Begin(const std::filesystem::path& target);

    PendingSave(PendingSave&& other) noexcept;
    PendingSave& operator=(PendingSave&&) = delete;
    PendingSave(const PendingSave&) = delete;
    ~PendingSave(); // removes the temporary file unless committed

    // Writes the first count bytes, flushes them to disk and renames the temporary
    // file over the target. False on any failure; the target is then untouched.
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
