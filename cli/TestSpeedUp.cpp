/*
 * Turns the text of a speed-up setting into a checked factor and divides the default timings by
 * it.
 */
#include "TestSpeedUp.h"

#include "production/database/DatabaseRecords.h"

#include <algorithm>
#include <charconv>

namespace vetlis {

std::optional<int> ParseSpeedUp(std::string_view value)
{
    if (value.empty())
        return 1;
    // Digits only: from_chars would take a sign, and stops quietly at a space.
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int factor = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), factor);
    // Too many digits overflow int and come back as an error; "0" and "11" parse but fall outside
    // 1 to 10.
    if (error != std::errc() || end != value.data() + value.size() || factor < 1 || factor > MostSpeedUp)
        return std::nullopt;
    return factor;
}

// factor is divided by unchecked, so it must not be 0.
CliTimings TimingsSpedUp(int factor)
{
    return {StationTimings{}.SpedUp(factor), emu::LinePace{}.SpedUp(factor), CliTimings{}.StatusRedraw / factor,
            DatabaseSetup{}.ReconnectPause / factor};
}

} // namespace vetlis
