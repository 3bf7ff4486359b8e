/*
 * Measures the pass rate on a clock that advances only while the line runs. SetRunning banks a
 * finished run in ranBefore_, and Passed stores a pass as a position on that clock. PerHour counts
 * the positions inside the window and divides by the running time, capped at the window's length.
 */
#include "ChipRate.h"

#include <algorithm>

namespace vetlis {

std::optional<int> ChipsPerHour(int passed, qint64 elapsedMs)
{
    if (passed <= 0 || elapsedMs <= 0)
        return std::nullopt;
    // Adding 0.5 before the cast rounds to nearest: 5 chips in 420000 ms give 42.86, so 43.
    return static_cast<int>(passed * 3600000.0 / static_cast<double>(elapsedMs) + 0.5);
}

void ChipRate::SetRunning(bool running, qint64 now)
{
    // A repeated start must not move runningSince_, or the time already run would be lost.
    if (running == runningSince_.has_value())
        return;
    if (running) {
        runningSince_ = now;
    } else {
        // Banked before the reset, because RanUntil reads runningSince_.
        ranBefore_ = RanUntil(now);
        runningSince_.reset();
    }
}

qint64 ChipRate::RanUntil(qint64 now) const
{
    return ranBefore_ + (runningSince_ ? std::max<qint64>(0, now - *runningSince_) : 0);
}

void ChipRate::Passed(qint64 now)
{
    const qint64 at = RanUntil(now);
    passes_.push_back(at);
    while (!passes_.empty() && passes_.front() < at - window_)
        passes_.pop_front();
}

std::optional<int> ChipRate::PerHour(qint64 now) const
{
    const qint64 ran = RanUntil(now);
    // Passed trims the queue only when a chip passes, so entries that have aged since are left out
    // here.
    const auto recent = std::count_if(passes_.begin(), passes_.end(), [&](qint64 at) { return at >= ran - window_; });
    return ChipsPerHour(static_cast<int>(recent), std::min(ran, window_));
}

} // namespace vetlis
