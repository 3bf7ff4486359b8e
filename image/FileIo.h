#pragma once

// Internal to image/: shared by the file choice, the HEX gaps and the save.

#include "platform/Files.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>

namespace vetlis::detail {

// The size of the pieces a file is read in.
constexpr std::size_t ReadPieceSize = 64 * 1024;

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
