#pragma once

#include <QString>

#include <filesystem>

namespace vetlis {

// The system's own name for a file named in Qt's text: UTF-8 on POSIX, wide
// characters on Windows, so a name in Cyrillic letters reaches the file it names
// whatever the code page.
inline std::filesystem::path FilePath(const QString& name)
{
    return std::filesystem::path(name.toStdU16String());
}

} // namespace vetlis
