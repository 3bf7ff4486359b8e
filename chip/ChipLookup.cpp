/*
 * Translates the names and codes of families and chips into positions in the catalogue by going
 * through its tables in order. The text and code lookups give an empty optional when nothing
 * matches, while FamilyDigits and ChipEntryOf check no bounds on the last index and need valid
 * ones.
 */
#include "ChipCatalogue.h"

#include <string>

namespace vetlis {

std::string_view FamilyDigits(int familyIndex)
{
    return ChipFamilies()[static_cast<std::size_t>(familyIndex)].Digits;
}

std::optional<int> FamilyIndexOf(std::string_view digits)
{
    for (int f = 0; f < static_cast<int>(ChipFamilies().size()); ++f)
        if (FamilyDigits(f) == digits)
            return f;
    return std::nullopt;
}

std::optional<int> FamilyIndexOfCode(int code)
{
    for (int f = 0; f < static_cast<int>(ChipFamilies().size()); ++f)
        if (ChipFamilies()[static_cast<std::size_t>(f)].Code == code)
            return f;
    return std::nullopt;
}

std::optional<ChipChoice> FindChip(std::string_view family, std::string_view sizeName)
{
    const std::optional<int> f = FamilyIndexOf(family);
    if (!f)
        return std::nullopt;
    const auto sizes = ChipSizes(*f);
    // The family had to be found first because size names repeat: "128" stands in both 24 and 25.
    for (std::size_t s = 0; s < sizes.size(); ++s)
        if (sizeName == sizes[s].Name)
            return ChipChoice{*f, static_cast<int>(s)};
    return std::nullopt;
}

std::optional<ChipChoice> ParseChipName(std::string_view name)
{
    // Only the first colon splits, so "24:64:1" looks for a size "64:1" and finds none.
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return FindChip(name.substr(0, colon), name.substr(colon + 1));
}

const ChipEntry& ChipEntryOf(const ChipChoice& choice)
{
    return ChipSizes(choice.FamilyIndex)[choice.SizeIndex];
}

} // namespace vetlis
