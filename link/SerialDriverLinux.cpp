#include "SerialDriver.h"

#include "LowLatency.h"

#include <cerrno>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vetlis {

namespace {

static_assert(LowLatencyFlag == ASYNC_LOW_LATENCY);

class LinuxSerialFlags : public SerialFlags {
public:
    std::optional<int> Get(SerialHandle device) override
    {
        serial_struct settings{};
        if (::ioctl(device, TIOCGSERIAL, &settings) != 0)
            return std::nullopt;
        return settings.flags;
    }

    // The driver takes its whole settings block back; only the flags change.
    bool Set(SerialHandle device, int flags) override
    {
        serial_struct settings{};
        if (::ioctl(device, TIOCGSERIAL, &settings) != 0)
            return false;
        settings.flags = flags;
        return ::ioctl(device, TIOCSSERIAL, &settings) == 0;
    }
};

} // namespace

std::optional<int> AdapterLatencyTimer(const QString& portName)
{
    return AdapterLatencyTimerIn(portName, QStringLiteral("/sys/bus/usb-serial/devices"));
}

SerialFlags& SystemSerialFlags()
{
    static LinuxSerialFlags flags;
    return flags;
}

// In non-canonical mode with VTIME 0, Linux's poll() reports a terminal
// readable only once VMIN bytes are waiting: the minimum count decides the
// wake-ups, not only what a blocking read() returns.
bool SetReadMinimum(SerialHandle device, unsigned count)
{
    termios settings{};
    if (::tcgetattr(device, &settings) != 0)
        return false;
    settings.c_cc[VMIN] = static_cast<cc_t>(count);
    settings.c_cc[VTIME] = 0;
    return ::tcsetattr(device, TCSANOW, &settings) == 0;
}

std::size_t WriteAtOnce(SerialHandle device, const std::uint8_t* data, std::size_t length)
{
    ssize_t sent = 0;
    do
        sent = ::write(device, data, length);
    while (sent < 0 && errno == EINTR);
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
}

Readiness WaitReadable(SerialHandle device, std::intptr_t wake, int milliseconds)
{
    pollfd watched[2] = {{device, POLLIN, 0}, {static_cast<int>(wake), POLLIN, 0}};
    const nfds_t count = wake >= 0 ? 2 : 1;
    // A signal that cuts the sleep short counts as the time being up: the
    // caller looks at its deadline and its stop request again.
    if (::poll(watched, count, milliseconds) <= 0)
        return Readiness::TimedOut;
    if (count == 2 && (watched[1].revents & POLLIN) != 0)
        return Readiness::Woken;
    return Readiness::Bytes;
}

std::ptrdiff_t ReadAtOnce(SerialHandle device, std::uint8_t* data, std::size_t length)
{
    ssize_t got = 0;
    do
        got = ::read(device, data, length);
    while (got < 0 && errno == EINTR);
    if (got > 0)
        return got;
    // A terminal whose other end is gone reads as end of file, a vanished
    // device as an error other than "nothing yet".
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
}

} // namespace vetlis
