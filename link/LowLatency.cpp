#include "LowLatency.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace vetlis {

namespace {

#ifdef Q_OS_LINUX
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
using SystemFlags = LinuxSerialFlags;
#else
class NoSerialFlags : public SerialFlags {
public:
    std::optional<int> get(SerialHandle) override { return std::nullopt; }
    bool set(SerialHandle, int) override { return false; }
};
using SystemFlags = NoSerialFlags;
#endif

} // namespace

SerialFlags& SystemSerialFlags()
{
    static SystemFlags flags;
    return flags;
}

void LowLatency::engage(SerialHandle device)
{
    engaged_ = false;
    const std::optional<int> flags = flags_.get(device);
    if (!flags || (*flags & LowLatencyFlag) != 0)
        return;
    if (!flags_.set(device, *flags | LowLatencyFlag))
        return;
    device_ = device;
    previous_ = *flags;
    engaged_ = true;
}

void LowLatency::release()
{
    if (!engaged_)
        return;
    engaged_ = false;
    // A refusal now leaves the flag set on a port the tool is letting go of;
    // the timer it lowered costs no one anything.
    flags_.set(device_, previous_);
}

std::optional<int> AdapterLatencyTimer(const QString& portName, const QString& devices)
{
    const QFileInfo port(portName);
    const QString canonical = port.canonicalFilePath();
    const QString tty = QFileInfo(canonical.isEmpty() ? portName : canonical).fileName();
    if (tty.isEmpty())
        return std::nullopt;
    QFile timer(devices + QLatin1Char('/') + tty + QStringLiteral("/latency_timer"));
    if (!timer.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool number = false;
    const int milliseconds = timer.readLine(16).trimmed().toInt(&number);
    if (!number)
        return std::nullopt;
    return milliseconds;
}

} // namespace vetlis
