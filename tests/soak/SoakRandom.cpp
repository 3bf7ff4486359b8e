/*
 * Reads the schedule's seed and turns a seeded engine into draws that all go through Between, so
 * one draw more or fewer changes those after it.
 */
#include "SoakRandom.h"

#include <QString>
#include <QtGlobal>

#include <numeric>

namespace vetlis::soak {

namespace {

constexpr std::uint64_t DefaultSeed = 20240611;

} // namespace

std::optional<std::uint64_t> ScheduleSeed()
{
    if (!qEnvironmentVariableIsSet("VETLIS_SOAK_SEED"))
        return DefaultSeed;
    bool ok = false;
    // Base 0 goes by the prefix: 0x10 reads as 16, 010 as 8.
    const std::uint64_t seed = qEnvironmentVariable("VETLIS_SOAK_SEED").trimmed().toULongLong(&ok, 0);
    return ok ? std::optional(seed) : std::nullopt;
}

int SoakRandom::Below(int bound)
{
    // bound must be at least 1, or low would exceed high.
    return Between(0, bound - 1);
}

int SoakRandom::Between(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(engine_);
}

bool SoakRandom::Chance(int percent)
{
    return Below(100) < percent;
}

std::uint8_t SoakRandom::Byte()
{
    return static_cast<std::uint8_t>(Below(256));
}

std::vector<std::uint8_t> SoakRandom::Bytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes)
        byte = Byte();
    return bytes;
}

std::size_t SoakRandom::Weighted(std::span<const int> weights)
{
    // With weights 2, 3, 5 a point of 6 becomes 4, then 1, and 1 < 5 gives index 2; a weight of 0
    // is never drawn.
    int point = Below(std::accumulate(weights.begin(), weights.end(), 0));
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (point < weights[i])
            return i;
        point -= weights[i];
    }
    return weights.size() - 1;
}

} // namespace vetlis::soak
