#include "SleepUntilOver.h"

#include <algorithm>
#include <thread>

namespace vetlis {

void SleepUntilOver(std::chrono::milliseconds length, const std::function<bool()>& over, std::chrono::milliseconds step)
{
    const auto end = std::chrono::steady_clock::now() + length;
    while (!over()) {
        // The clock is read once per step, after over() has answered.
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, left));
    }
}

} // namespace vetlis
