#include "ChipCatalogue.h"

#include <string>

namespace vetlis {

std::optional<ChipChoice> FindChip(std::string_view family, std::string_view sizeName)
{
    const auto families = ChipFamilies();
    for (std::size_t f = 0; f < families.size(); ++f) {
        // "24" names "24 (I2C)".
        const std::string_view name = families[f].Name;
        if (name.substr(0, name.find(' ')) != family)
            continue;
        const auto sizes = ChipSizes(static_cast<int>(f));
        for (std::size_t s = 0; s < sizes.size(); ++s)
            if (sizeName == sizes[s].Name)
                return ChipChoice{static_cast<int>(f), static_cast<int>(s)};
    }
    return std::nullopt;
}

std::optional<ChipChoice> ParseChipName(std::string_view name)
{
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
