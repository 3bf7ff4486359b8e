#pragma once

#include <QString>

namespace vetlis {

// The folder the file dialog opens in: the folder of the last name chosen, or
// the working folder before any choice, when that is an ordinary folder on a
// disk; otherwise the home folder. Listing a kernel's virtual folder (/proc,
// /sys, /dev) can block, and the dialog lists its folder on the window's thread.
QString StartFolder(const QString& lastChosenName);

// A folder that exists and does not lie on one of the kernel's virtual file systems.
bool IsOrdinaryFolder(const QString& folder);

} // namespace vetlis
