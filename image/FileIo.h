#pragma once

// Internal to image/: shared by the file choice, the HEX gaps and the save.

#include "HexReader.h"

#include "platform/Files.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

namespace vetlis::detail {

// std::fopen for a path of any spelling (wide names on Windows).
inline std::FILE* OpenFile(const std::filesystem::path& path, const char* mode)
{
#ifdef _WIN32
    std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Feeds an open Intel HEX file to loader piece by piece, so that no file is
// ever held whole, until the load ends (its end record or a bad line) or the
// file does. False on a read error.
inline bool FeedHexFile(std::FILE* file, HexLoader& loader)
{
    std::vector<std::uint8_t> piece(64 * 1024);
    while (true) {
        const std::size_t count = std::fread(piece.data(), 1, piece.size(), file);
        if (std::ferror(file))
            return false;
        if (!loader.Take({piece.data(), count}) || count < piece.size())
            return true;
    }
}

// A new file for writing, made only when nothing has that name, so that no
// existing file is ever emptied; nullptr with errno EEXIST when the name is
// taken. Windows' C runtime ignores fopen's "x" and empties the file it finds,
// so there the file is made by the system's own exclusive create.
inline std::FILE* CreateNewFile(const std::filesystem::path& path)
{
#ifdef _WIN32
    const int fd = files::Open(path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::_fdopen(fd, "wb");
    if (!file) {
        const int reason = errno;
        files::Close(fd);
        errno = reason;
    }
    return file;
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

} // namespace vetlis::detail
