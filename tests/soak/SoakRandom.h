#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace vetlis::soak {

// The seed of the schedule: VETLIS_SOAK_SEED when it is set, else a fixed one so
// that every CI run drives the same schedule. Nothing when the variable holds no
// number.
std::optional<std::uint64_t> ScheduleSeed();

// Every choice of the soak comes from here, so one seed repeats a whole run.
class SoakRandom {
public:
    explicit SoakRandom(std::uint64_t seed) : engine_(seed) {}

    // 0 .. bound - 1.
    int Below(int bound);
    // low .. high, both included.
    int Between(int low, int high);
    bool Chance(int percent);
    std::uint8_t Byte();
    std::vector<std::uint8_t> Bytes(std::size_t count);
    // An index into weights, each drawn in proportion to its weight.
    std::size_t Weighted(std::span<const int> weights);

private:
    std::mt19937_64 engine_;
};

} // namespace vetlis::soak
