#include "SerialDriver.h"

#include "LowLatency.h"

namespace vetlis {

namespace {

class NoSerialFlags : public SerialFlags {
public:
    std::optional<int> get(SerialHandle) override { return std::nullopt; }
    bool set(SerialHandle, int) override { return false; }
};

} // namespace

SerialFlags& SystemSerialFlags()
{
    static NoSerialFlags flags;
    return flags;
}

bool SetReadMinimum(SerialHandle, unsigned)
{
    return false;
}

std::size_t WriteAtOnce(SerialHandle, const std::uint8_t*, std::size_t)
{
    return 0;
}

} // namespace vetlis
