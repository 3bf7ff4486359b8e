#pragma once

// Waiting on a network socket (a database's), and on a stop request beside it,
// for at most a given time. Each system has its own side; the build picks one.

#include <chrono>
#include <cstdint>

namespace vetlis::platform {

enum class SocketWait {
    Ready,     // the socket can be read (or written)
    Woken,     // the wake handle turned ready first
    TimedOut,
    Failed,    // the socket is not one to wait on
};

// Waits until socket can be read (or, with forWriting, written), wake (a
// StopRequest's WakeHandle; -1: none) is ready, or timeout has passed.
SocketWait WaitForSocket(std::intptr_t socket, bool forWriting, std::intptr_t wake, std::chrono::milliseconds timeout);

} // namespace vetlis::platform
