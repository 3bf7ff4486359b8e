#include "platform/SocketWait.h"

#include <cerrno>

#include <poll.h>

namespace vetlis::platform {

SocketWait WaitForSocket(std::intptr_t socket, bool forWriting, std::intptr_t wake, std::chrono::milliseconds timeout)
{
    if (socket < 0)
        return SocketWait::Failed;
    pollfd fds[2] = {{static_cast<int>(socket), static_cast<short>(forWriting ? POLLOUT : POLLIN), 0},
                     {static_cast<int>(wake), POLLIN, 0}};
    const nfds_t count = wake >= 0 ? 2 : 1;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Rounded up, so that a wait of less than a millisecond is no busy loop.
        const int ms = left.count() <= 0 ? 0 : static_cast<int>(left.count()) + 1;
        const int ready = ::poll(fds, count, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return SocketWait::Failed;
        if (count == 2 && (fds[1].revents & POLLIN) != 0)
            return SocketWait::Woken;
        // An error or a hang-up is for libpq to read and name.
        if (fds[0].revents != 0)
            return SocketWait::Ready;
        if (ready == 0 && ms == 0)
            return SocketWait::TimedOut;
    }
}

} // namespace vetlis::platform
