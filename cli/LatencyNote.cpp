/*
 * Judges an adapter's latency timer and gives the command that shortens it.
 */
#include "LatencyNote.h"

namespace vetlis {

bool LatencyTimerTooLong(std::optional<int> timerMs)
{
    // An unknown timer is not reported as too long; 2 ms passes, 3 ms does not.
    return timerMs && *timerMs > LatencyTimerLimitMs;
}

QString LatencyTimerFix()
{
    return QStringLiteral(
        "echo 'ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\"'"
        " | sudo tee /etc/udev/rules.d/99-vetlis-latency.rules"
        " && sudo udevadm trigger --action=add --subsystem-match=usb-serial");
}

} // namespace vetlis
