#include "StopRequest.h"

#include <fcntl.h>
#include <unistd.h>

namespace vetlis::platform {

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");

// A pipe: the write end gets one byte on the request, and nobody reads it, so
// the read end stays readable for as long as the request stands.
StopRequest::StopRequest()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_ = fds[0];
        signal_ = fds[1];
    }
}

StopRequest::~StopRequest()
{
    for (const std::intptr_t fd : {wake_, signal_}) {
        if (fd >= 0)
            ::close(static_cast<int>(fd));
    }
}

void StopRequest::Request() noexcept
{
    if (requested_.exchange(true, std::memory_order_acq_rel) || signal_ < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(static_cast<int>(signal_), &byte, 1);
}

} // namespace vetlis::platform
