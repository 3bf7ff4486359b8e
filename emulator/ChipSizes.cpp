/*
 * Looks up chips in the tool's catalogue for the emulator, by name, by capacity or by default.
 * SizesOf turns a family code into its entries, and an unknown code gives an empty list, so that
 * the searches simply find nothing.
 */
#include "ChipSizes.h"

#include "chip/ChipCatalogue.h"

#include <charconv>
#include <span>

namespace vetlis::emu {
namespace {

constexpr std::uint32_t StartUpSize = 8192;

std::span<const ChipEntry> SizesOf(int family)
{
    const std::optional<int> index = FamilyIndexOfCode(family);
    return index ? vetlis::ChipSizes(*index) : std::span<const ChipEntry>{};
}

ChipSize From(const ChipEntry& entry)
{
    return {entry.Name, entry.Size, entry.PageSize};
}

} // namespace

std::optional<ChipSize> FindChipSize(int family, std::string_view nameOrBytes)
{
    // Names are tried before capacities, because a name can itself be all digits, as "64" is.
    const std::span<const ChipEntry> sizes = SizesOf(family);
    for (const ChipEntry& entry : sizes) {
        if (nameOrBytes == entry.Name)
            return From(entry);
    }
    std::uint32_t bytes = 0;
    const auto [end, error] = std::from_chars(nameOrBytes.data(), nameOrBytes.data() + nameOrBytes.size(), bytes);
    // The whole text must be the number: "8192x" is refused.
    if (error != std::errc() || end != nameOrBytes.data() + nameOrBytes.size())
        return std::nullopt;
    for (const ChipEntry& entry : sizes) {
        if (entry.Size == bytes)
            return From(entry);
    }
    return std::nullopt;
}

ChipSize DefaultChipSize(int family)
{
    // The last entry that fits wins, which is the largest only while the catalogue lists sizes in
    // ascending order.
    ChipSize chosen{};
    for (const ChipEntry& entry : SizesOf(family)) {
        if (entry.Size <= StartUpSize)
            chosen = From(entry);
    }
    return chosen;
}

} // namespace vetlis::emu
