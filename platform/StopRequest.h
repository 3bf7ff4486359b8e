#pragma once

#include <atomic>
#include <cstdint>

namespace vetlis::platform {

// A request to stop what runs, made from any thread or from a signal handler,
// that a wait on the serial port hears at once: the wait watches WakeHandle()
// beside the port. Once made it stays made.
class StopRequest {
public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Safe in a signal handler.
    void Request() noexcept;
    bool Requested() const noexcept { return requested_.load(std::memory_order_acquire); }

    // Ready once the request is made: a descriptor that turns readable on POSIX
    // systems, an event that is set on Windows; -1 when none could be made, and
    // a wait then looks at Requested() between short sleeps.
    std::intptr_t WakeHandle() const { return wake_; }

private:
    std::atomic<bool> requested_{false};
    std::intptr_t wake_ = -1;
    std::intptr_t signal_ = -1;
};

} // namespace vetlis::platform
