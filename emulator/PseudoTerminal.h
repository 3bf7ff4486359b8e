#pragma once

#include <string>

namespace vetlis::emu {

// The programmer's end of the cable: a pseudo-terminal in raw mode. It keeps a
// terminal-side descriptor of its own, so the master side sees no hang-up while
// the tool has the port closed between operations.
class PseudoTerminal {
public:
    // Opens the terminal and, when linkPath is not empty, places a symlink to it
    // there (replacing an old symlink). Throws PortError with the system's reason.
    explicit PseudoTerminal(const std::string& linkPath);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return master_; }
    // The path the tool opens: the symlink when there is one, else /dev/pts/N.
    const std::string& path() const { return linkPath_.empty() ? terminalPath_ : linkPath_; }

    // Bytes sent to the tool that it has not read yet.
    int unreadBytes() const;

    // Closes both ends and removes the symlink: the cable is pulled for good.
    void close();

private:
    [[noreturn]] void fail(const std::string& what);

    int master_ = -1;
    int terminal_ = -1;
    std::string terminalPath_;
    std::string linkPath_;
    bool linked_ = false;
};

} // namespace vetlis::emu
