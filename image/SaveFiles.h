#pragma once

// Internal to image/: the steps of a save that every system shares.

#include "ImageFormat.h"
#include "MemoryImage.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace vetlis::detail {

// ".name.1a2b3c4d.tmp" beside target.
std::filesystem::path HiddenNameBeside(const std::filesystem::path& target, std::uint32_t random);

std::filesystem::path FolderOf(const std::filesystem::path& target);

// A hidden file beside target, created exclusively, its name in name; or nullptr
// with errno set.
std::FILE* CreateHiddenFile(const std::filesystem::path& target, std::filesystem::path& name);

// The first count bytes of the image into file, in the given format.
bool WriteImage(std::FILE* file, ImageFormat format, const MemoryImage& image, std::uint32_t count);

// Flushes what the file system holds of file to the disk.
bool SyncFile(std::FILE* file);

} // namespace vetlis::detail
