/*
 * Opens a pseudo-terminal pair and moves bytes through its master side, with raw mode set before a
 * test can learn the path.
 */
#include "PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

PtyPair::PtyPair()
{
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios raw{};
    tcgetattr(slave_, &raw);
    // Without raw mode the terminal would echo the test's bytes back to the master and translate
    // line ends.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    path_ = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    ::close(slave_);
    ::close(master_);
}

void PtyPair::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from done.
        const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            throw std::runtime_error("write to pseudo-terminal failed");
        done += n;
    }
}

QByteArray PtyPair::readAvailable(int quietMs)
{
    QByteArray bytes;
    pollfd fd{master_, POLLIN, 0};
    // The wait starts anew after each chunk, so quietMs limits the silence, not the whole read.
    while (::poll(&fd, 1, quietMs) > 0 && (fd.revents & POLLIN)) {
        char buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}
