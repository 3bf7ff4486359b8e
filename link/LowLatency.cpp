#include "LowLatency.h"

#include <QFile>
#include <QFileInfo>

namespace vetlis {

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
