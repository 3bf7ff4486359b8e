/*
 * Opens a pseudo-terminal pair, makes its terminal side raw at 115200 baud and, if asked,
 * publishes it through a symlink. The constructor sends each failed call through fail, which
 * releases what is held so far and throws. The destructor and outside callers release through the
 * same close.
 */
#include "PseudoTerminal.h"

#include "link/PortError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vetlis::emu {

PseudoTerminal::PseudoTerminal(const std::string& linkPath)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        fail("posix_openpt");
    if (fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 || fcntl(master_, F_SETFL, O_NONBLOCK) != 0)
        fail("fcntl");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
        fail("unlockpt");

    char name[64] = {};
    if (ptsname_r(master_, name, sizeof name) != 0)
        fail("ptsname_r");
    terminalPath_ = name;

    terminal_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0)
        fail(terminalPath_);
    termios raw{};
    if (tcgetattr(terminal_, &raw) != 0)
        fail("tcgetattr");
    cfmakeraw(&raw);
    cfsetspeed(&raw, B115200);
    if (tcsetattr(terminal_, TCSANOW, &raw) != 0)
        fail("tcsetattr");

    if (!linkPath.empty()) {
        struct stat existing {};
        // lstat looks at the link itself, so a dangling one is replaced too; any other kind of
        // file stays and makes symlink fail.
        if (lstat(linkPath.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
            ::unlink(linkPath.c_str());
        if (::symlink(name, linkPath.c_str()) != 0)
            fail(linkPath);
        linkPath_ = linkPath;
        linked_ = true;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

void PseudoTerminal::fail(const std::string& what)
{
    // Saved first because unlink and close may overwrite errno. The destructor does not run when
    // the constructor throws, hence the close here.
    const int error = errno;
    close();
    throw PortError(what + ": " + std::strerror(error));
}

int PseudoTerminal::unreadBytes() const
{
    int count = 0;
    return ioctl(terminal_, TIOCINQ, &count) == 0 ? count : 0;
}

void PseudoTerminal::close()
{
    if (linked_)
        ::unlink(linkPath_.c_str());
    // Resetting the fields lets close run twice, as when the destructor follows an explicit call.
    linked_ = false;
    if (terminal_ >= 0)
        ::close(terminal_);
    if (master_ >= 0)
        ::close(master_);
    terminal_ = -1;
    master_ = -1;
}

} // namespace vetlis::emu
