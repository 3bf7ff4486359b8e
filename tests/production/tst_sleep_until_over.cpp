// The short sleeps a production station waits in between its looks at the
// socket and at a lost programmer: never past their length, cut short once the
// run is over, and never endless on a machine too busy to answer at once.

#include "production/SleepUntilOver.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace vetlis;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the sleep on a thread of its own, and says whether it ended within
// patience; one that did not is left behind, its thread to end with the process.
bool EndsWithin(std::chrono::milliseconds length, std::function<bool()> over, std::chrono::seconds patience)
{
    std::promise<void> ended;
    std::future<void> waited = ended.get_future();
    std::thread([length, over = std::move(over), ended = std::move(ended)]() mutable {
        SleepUntilOver(length, over);
        ended.set_value();
    }).detach();
    return waited.wait_for(patience) == std::future_status::ready;
}

} // namespace

TEST_CASE("a look at the run slower than the whole sleep does not make the sleep endless")
{
    // A station's thread held up while it asks whether the run is over, as a
    // busy machine does: by the time it has its answer, the sleep is past its end.
    std::atomic<int> looks = 0;
    const bool ended = EndsWithin(20ms, [&] {
        ++looks;
        std::this_thread::sleep_for(60ms);
        return false;
    }, 10s);
    CHECK(ended);
    CHECK(looks == 1);
}

TEST_CASE("the sleep lasts its length while the run goes on")
{
    std::atomic<int> looks = 0;
    const auto start = Clock::now();
    SleepUntilOver(120ms, [&] {
        ++looks;
        return false;
    });
    CHECK(Clock::now() - start >= 120ms);
    // In steps of at most 50 ms, each after a look.
    CHECK(looks >= 3);
}

TEST_CASE("the sleep ends at the first look that finds the run over")
{
    std::atomic<int> looks = 0;
    const bool ended = EndsWithin(std::chrono::hours(1), [&] { return ++looks == 3; }, 10s);
    CHECK(ended);
    CHECK(looks == 3);
}
