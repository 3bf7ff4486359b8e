/*
 * Polls one socket in rounds and looks at the wake event first in each, so a stop request wins
 * over a socket that is ready as well.
 */
#include "platform/SocketWait.h"

#include <algorithm>

#include <winsock2.h>
#include <windows.h>

namespace vetlis::platform {

// WSAPoll cannot watch an event beside the socket: the wait goes in short
// slices and looks at the stop request between them.
SocketWait WaitForSocket(std::intptr_t socket, bool forWriting, std::intptr_t wake, std::chrono::milliseconds timeout)
{
    constexpr std::chrono::milliseconds Slice{20};
    if (socket < 0)
        return SocketWait::Failed;
    WSAPOLLFD fd{static_cast<SOCKET>(socket), static_cast<SHORT>(forWriting ? POLLWRNORM : POLLRDNORM), 0};
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (wake != -1 && ::WaitForSingleObject(reinterpret_cast<HANDLE>(wake), 0) == WAIT_OBJECT_0)
            return SocketWait::Woken;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // A timeout of 50 ms goes in slices of about 20, 20 and 10 ms; past the end the clamp
        // gives 0, since a negative time would make WSAPoll wait without limit.
        const auto slice = std::clamp(left, std::chrono::milliseconds{0}, Slice);
        fd.revents = 0;
        const int ready = ::WSAPoll(&fd, 1, static_cast<INT>(slice.count()));
        if (ready == SOCKET_ERROR)
            return SocketWait::Failed;
        if (ready > 0)
            return SocketWait::Ready;
        // left was taken before the poll, so a timeout of 0 still polls once.
        if (left.count() <= 0)
            return SocketWait::TimedOut;
    }
}

} // namespace vetlis::platform
