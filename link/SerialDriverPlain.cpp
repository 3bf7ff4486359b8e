/*
 * Answers the serial driver calls without touching the device, reporting no flags, no latency
 * timer and no wait of its own.
 */
#include "SerialDriver.h"

#include "LowLatency.h"

namespace vetlis {

namespace {

class NoSerialFlags : public SerialFlags {
public:
    std::optional<int> Get(SerialHandle) override { return std::nullopt; }
    bool Set(SerialHandle, int) override { return false; }
};

} // namespace

SerialFlags& SystemSerialFlags()
{
    static NoSerialFlags flags;
    return flags;
}

std::optional<int> AdapterLatencyTimer(const QString&)
{
    return std::nullopt;
}

bool SetReadMinimum(SerialHandle, unsigned)
{
    return false;
}

std::size_t WriteAtOnce(SerialHandle, const std::uint8_t*, std::size_t)
{
    // None taken: the whole length is still the caller's to send.
    return 0;
}

Readiness WaitReadable(SerialHandle, std::intptr_t, int)
{
    return Readiness::Unsupported;
}

std::ptrdiff_t ReadAtOnce(SerialHandle, std::uint8_t*, std::size_t)
{
    // Zero says nothing was waiting; -1 would say that the device has gone.
    return 0;
}

} // namespace vetlis
