#pragma once

#include <chrono>
#include <functional>

namespace vetlis {

// Sleeps for length in steps of at most step, and returns as soon as over()
// holds; over() is asked before every step. A step is never longer than the
// time left when it starts, however long over() took to answer: on a busy
// machine a thread may stand still for longer than the whole sleep between
// two instructions, and a step reckoned from an earlier look at the clock
// would then be past the end, and never end.
void SleepUntilOver(std::chrono::milliseconds length, const std::function<bool()>& over,
                    std::chrono::milliseconds step = std::chrono::milliseconds(50));

} // namespace vetlis
