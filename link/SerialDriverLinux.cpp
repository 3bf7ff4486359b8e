#include "SerialDriver.h"

#include "LowLatency.h"

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vetlis {

namespace {

static_assert(LowLatencyFlag == ASYNC_LOW_LATENCY);

class LinuxSerialFlags : public SerialFlags {
public:
    std::optional<int> get(SerialHandle device) override
    {
        serial_struct settings{};
        if (::ioctl(device, TIOCGSERIAL, &settings) != 0)
            return std::nullopt;
        return settings.flags;
    }

    // The driver takes its whole settings block back; only the flags change.
    bool set(SerialHandle device, int flags) override
    {
        serial_struct settings{};
        if (::ioctl(device, TIOCGSERIAL, &settings) != 0)
            return false;
        settings.flags = flags;
        return ::ioctl(device, TIOCSSERIAL, &settings) == 0;
    }
};

} // namespace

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

} // namespace vetlis
