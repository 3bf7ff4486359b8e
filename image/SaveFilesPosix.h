#pragma once

// Internal to image/: the steps of a save that only POSIX systems take.

#include "ImageFormat.h"
#include "MemoryImage.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace vetlis::detail {

// A new file in folder with no name yet, open for writing, or -1 with errno set;
// errno EOPNOTSUPP when the system or the file system cannot make one.
int CreateUnnamedFile(const std::filesystem::path& folder);

// Gives the unnamed file open as fd the name target, replacing a file of that name
// in one step. The name is taken at once where it is free; otherwise the file is
// first linked to a hidden name beside target and renamed over it.
bool LinkIntoPlace(int fd, const std::filesystem::path& target);

// Gives the file open as fd the owner, group and permission bits of replaced, as
// far as the process may set them.
void TakeOwnerAndMode(int fd, const struct stat& replaced);

// Replaces the contents of the file open as fd with bytes: room for them first,
// then the bytes from offset 0, the length cut to theirs, and a flush to disk.
bool RewriteInPlace(int fd, const std::string& bytes);

// A folder that refuses a new file (its permissions, an immutable flag) may still
// let a file in it be written.
bool FolderRefusesNewFile(int error);

// All of the file's bytes in the given format, made in memory first.
bool RenderImage(ImageFormat format, const MemoryImage& image, std::uint32_t count, std::string& bytes);

} // namespace vetlis::detail
