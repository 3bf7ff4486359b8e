/*
 * Picks a folder to start from: the last chosen file's, or the current one when no name is given,
 * with home in its place when that candidate is not ordinary. Ordinary means an existing directory
 * whose file system type is known and not in the list.
 */
#include "StartFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <array>
#include <string_view>

namespace vetlis {

namespace {

// File systems the kernel makes up as it is asked, not folders on a disk.
constexpr std::array<std::string_view, 18> VirtualFileSystems{
    "proc",   "sysfs",   "devtmpfs",  "devpts", "debugfs",  "tracefs", "securityfs", "cgroup",      "cgroup2",
    "pstore", "bpf",     "configfs",  "fusectl", "mqueue",  "hugetlbfs", "binfmt_misc", "efivarfs", "autofs",
};

} // namespace

bool IsOrdinaryFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return false;
    // Through links: /dev/fd leads into /proc.
    const QStorageInfo storage(info.canonicalFilePath());
    if (!storage.isValid())
        return false;
    const QByteArray type = storage.fileSystemType();
    // Types are compared whole, and one not listed, such as tmpfs, counts as ordinary.
    return std::none_of(VirtualFileSystems.cbegin(), VirtualFileSystems.cend(),
                        [&](std::string_view name) { return type == QByteArray(name.data(), static_cast<qsizetype>(name.size())); });
}

QString StartFolder(const QString& lastChosenName)
{
    // absolutePath works on the name alone, so a chosen file since deleted still leads to its
    // folder.
    const QString candidate =
        lastChosenName.isEmpty() ? QDir::currentPath() : QFileInfo(lastChosenName).absolutePath();
    return IsOrdinaryFolder(candidate) ? candidate : QDir::homePath();
}

} // namespace vetlis
