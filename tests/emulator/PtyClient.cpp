/*
 * Moves raw bytes through one non-blocking terminal descriptor and leaves the waiting for input to
 * poll. The constructor opens the path and turns off echo and line editing; if the open fails, fd_
 * stays -1 and isOpen tells. Reads are gathered piece by piece with their arrival times, and
 * receive joins those pieces.
 */
#include "PtyClient.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyClient::PtyClient(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios raw{};
    tcgetattr(fd_, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
}

PtyClient::~PtyClient()
{
    close();
}

void PtyClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // With -1 here, the destructor's close after an explicit one does nothing.
    fd_ = -1;
}

bool PtyClient::send(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd_, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        // A full terminal buffer gives EAGAIN; the loop tries again at once, so it spins until the
        // other end reads.
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

std::vector<PtyClient::Piece> PtyClient::receivePieces(int count, std::chrono::milliseconds timeout)
{
    std::vector<Piece> pieces;
    int received = 0;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (received < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd watched{fd_, POLLIN, 0};
        // The count was cut to whole milliseconds, so 1.7 ms left is 1; adding 1 keeps poll from
        // waking before the deadline.
        if (::poll(&watched, 1, static_cast<int>(left.count()) + 1) <= 0 || !(watched.revents & POLLIN))
            break;
        char buffer[512];
        // Asking for no more than is still missing leaves later bytes for the next call.
        const ssize_t n = ::read(fd_, buffer, std::min<std::size_t>(sizeof buffer, static_cast<std::size_t>(count - received)));
        if (n <= 0)
            break;
        pieces.push_back({QByteArray(buffer, n), Clock::now()});
        received += static_cast<int>(n);
    }
    return pieces;
}

QByteArray PtyClient::receive(int count, std::chrono::milliseconds timeout)
{
    QByteArray bytes;
    for (const Piece& piece : receivePieces(count, timeout))
        bytes += piece.Bytes;
    return bytes;
}

QByteArray PtyClient::receiveUntilQuiet(std::chrono::milliseconds quiet)
{
    QByteArray bytes;
    pollfd watched{fd_, POLLIN, 0};
    while (::poll(&watched, 1, static_cast<int>(quiet.count())) > 0 && (watched.revents & POLLIN)) {
        char buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

bool PtyClient::hangsUp(std::chrono::milliseconds timeout)
{
    pollfd watched{fd_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    // poll reports POLLHUP and POLLERR though only POLLIN was asked for.
    if (watched.revents & (POLLHUP | POLLERR))
        return true;
    char byte = 0;
    return ::read(fd_, &byte, 1) == 0;
}
