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

// A save that replaces the target whole or leaves it as it was. The bytes go to a
// new file in the target's folder, flushed to disk and then put in the target's
// place. On Linux that file has no name until then, so a process killed at any
// moment before leaves nothing behind; elsewhere it is a hidden temporary file,
// renamed over the target. Begin() before the chip is read tells early whether
// the target can be written at all; Commit() after the read writes and replaces.
//
// Two targets are written in place instead, only at Commit(), after every byte
// is at hand: a file with more than one name (a hard link), whose other names
// must see the new contents too, and a writable file in a folder that allows no
// new file. There room for the whole is taken first, so a full disk fails before
// the old contents are touched.
class PendingSave {
public:
    // Fails when target exists and cannot be written (it is never emptied to
    // find out) or is not a regular file, when it is a symbolic link to nothing,
    // and when a new file can be made neither beside it nor in its place. A
    // symbolic link to a file is saved through: the file it names is replaced,
    // the link stays. A replaced file's owner, group and mode are kept where the
    // process may set them.
    static std::optional<PendingSave> Begin(const std::filesystem::path& target);

    PendingSave(PendingSave&& other) noexcept;
    PendingSave& operator=(PendingSave&&) = delete;
    PendingSave(const PendingSave&) = delete;
    ~PendingSave(); // an uncommitted save leaves the target and its folder as they were

    // Writes the first count bytes, flushes them to disk and puts them in place.
    // False on any failure (and on a second call); a replaced target is then
    // untouched and nothing is left beside it.
    bool Commit(ImageFormat format, const MemoryImage& image, std::uint32_t count);

    // The target is written in place rather than replaced.
    bool inPlace() const { return way_ == Way::InPlace; }

private:
    enum class Way { Unnamed, Named, InPlace };
    PendingSave(Way way, std::filesystem::path target, std::filesystem::path temporary, std::FILE* file);
    // The system's own part of Begin(), for a target that is a regular file or
    // free; in PendingSavePosix.cpp or PendingSaveWindows.cpp.
    static std::optional<PendingSave> BeginOnThisSystem(std::filesystem::path target,
                                                        const std::filesystem::file_status& status);
    bool CommitReplacing(bool written);
    // Gives the new file, made without a name (Way::Unnamed), the target's.
    bool NameNewFile();
    bool CommitInPlace(ImageFormat format, const MemoryImage& image, std::uint32_t count);

    Way way_;
    std::filesystem::path target_;
    std::filesystem::path temporary_; // the hidden name, for Way::Named only
    std::FILE* file_ = nullptr;
};

// Begin() and Commit() in one step.
bool SaveImageFile(const std::filesystem::path& target, ImageFormat format,
                   const MemoryImage& image, std::uint32_t count);

} // namespace vetlis
