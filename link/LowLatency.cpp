#include "LowLatency.h"

#include <QFile>
#include <QFileInfo>

namespace vetlis {

void LowLatency::Engage(SerialHandle device)
{
    engaged_ = false;
    const std::optional<int> flags = flags_.Get(device);
    if (!flags || (*flags & LowLatencyFlag) != 0)
        return;
    if (!flags_.Set(device, *flags | LowLatencyFlag))
        return;
    device_ = device;
    previous_ = *flags;
    engaged_ = true;
}

void LowLatency::Release()
{
    if (!engaged_)
        return;
    engaged_ = false;
    // A refusal now leaves the flag set on a port the tool is letting go of;
    // the timer it lowered costs no one anything.
    flags_.Set(device_, previous_);
}

std::optional<int> AdapterLatencyTimerIn(const QString& portName, const QString& devices)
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
