#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <optional>

namespace vetlis {

// Chips passed per hour over so long; nothing until a chip has passed.
std::optional<int> ChipsPerHour(int passed, qint64 elapsedMs);

// Chips per hour over the last minutes the line ran. Time stopped does not
// count, so the figure holds still while the line stands; the chips of long
// ago drop out, so a slow hour shows as slow however fast the morning was.
// Times are milliseconds of one steady clock, the caller's.
class ChipRate {
public:
    explicit ChipRate(std::chrono::milliseconds window = std::chrono::minutes(10)) : window_(window.count()) {}

    void SetRunning(bool running, qint64 now);
    void Passed(qint64 now);
    std::optional<int> PerHour(qint64 now) const;

private:
    // How long the line has run, all runs together, up to now.
    qint64 RanUntil(qint64 now) const;

    const qint64 window_;
    qint64 ranBefore_ = 0;
    std::optional<qint64> runningSince_;
    std::deque<qint64> passes_;   // when, in running time, oldest first
};

} // namespace vetlis
