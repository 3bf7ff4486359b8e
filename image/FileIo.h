#pragma once

// Internal to image/: shared by the file choice and the save.

#include <cstdio>
#include <filesystem>
#include <string>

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

} // namespace vetlis::detail
