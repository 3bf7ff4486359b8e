#pragma once

#include <filesystem>

// Where the tool keeps the locks on its programmers' ports: one folder the
// whole machine agrees on, so every program of the tool (the command line,
// the main window, the production window), whoever runs it, honours the
// others' locks. The locks themselves are files::LockExclusive on a file
// there, which the system lets go of when the holder ends, however it ends.
namespace vetlis::platform {

// Made if need be; empty when no such folder can be had.
std::filesystem::path PortLockFolder();

} // namespace vetlis::platform
