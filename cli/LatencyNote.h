#pragma once

#include <QString>

#include <optional>

namespace vetlis {

// A USB adapter's latency timer above this many milliseconds delays every reply
// noticeably against its 4 ms on the line.
constexpr int LatencyTimerLimitMs = 2;

bool LatencyTimerTooLong(std::optional<int> timerMs);

// One command line that sets every FTDI adapter's timer to 1 ms from now on:
// the udev rule the package installs, for systems without the package.
QString LatencyTimerFix();

} // namespace vetlis
