#include "ChipSizes.h"

#include <charconv>
#include <span>

namespace vetlis::emu {
namespace {

constexpr ChipSize Family24[] = {
    {"01", 128, 8},     {"02", 256, 8},     {"04", 512, 16},    {"08", 1024, 16},   {"16", 2048, 16},
    {"32", 4096, 32},   {"64", 8192, 32},   {"128", 16384, 32}, {"256", 32768, 32}, {"512", 65536, 32},
};

constexpr ChipSize Family25[] = {
    {"010", 128, 8},    {"020", 256, 8},    {"040", 512, 8},    {"080", 1024, 32},  {"160", 2048, 32},
    {"320", 4096, 32},  {"640", 8192, 32},  {"128", 16384, 32}, {"256", 32768, 32},
};

constexpr ChipSize Family93[] = {
    {"46", 128, 1}, {"56", 256, 1}, {"66", 512, 1}, {"76", 1024, 1}, {"86", 2048, 1},
};

constexpr std::uint32_t StartUpSize = 8192;

std::span<const ChipSize> SizesOf(int family)
{
    switch (family) {
    case 1: return Family24;
    case 2: return Family25;
    case 3: return Family93;
    default: return {};
    }
}

} // namespace

std::optional<ChipSize> FindChipSize(int family, std::string_view nameOrBytes)
{
    const std::span<const ChipSize> sizes = SizesOf(family);
    for (const ChipSize& chip : sizes) {
        if (chip.Name == nameOrBytes)
            return chip;
    }
    std::uint32_t bytes = 0;
    const auto [end, error] = std::from_chars(nameOrBytes.data(), nameOrBytes.data() + nameOrBytes.size(), bytes);
    if (error != std::errc() || end != nameOrBytes.data() + nameOrBytes.size())
        return std::nullopt;
    for (const ChipSize& chip : sizes) {
        if (chip.Size == bytes)
            return chip;
    }
    return std::nullopt;
}

ChipSize DefaultChipSize(int family)
{
    ChipSize chosen{};
    for (const ChipSize& chip : SizesOf(family)) {
        if (chip.Size <= StartUpSize)
            chosen = chip;
    }
    return chosen;
}

} // namespace vetlis::emu
