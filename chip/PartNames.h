#pragma once

#include "chip/ChipCatalogue.h"

#include <QString>

#include <optional>

namespace vetlis {

// What a typed size names (--size, the buffer window's size list), read as
// people at the bench write it:
//  - a size as the family's list shows it ("64", "256", "46"), in the family
//    given or, without one, 24;
//  - a byte count, "8192" or "8K";
//  - a part name, case-insensitive, with or without the maker's letters:
//    "24c64", "AT24C256", "25LC640", "M93C46-W", "24LC01B".
// familyIndex: the --family given, if any. A byte count that several families
// have needs --family.
struct SizeResolution {
    std::optional<ChipChoice> Chip;
    QString Error; // when there is no chip: what was wrong, and the choices
};
SizeResolution ResolveSize(const QString& text, std::optional<int> familyIndex);

// "24C64": the common part name of a catalogue entry.
QString PartName(const ChipChoice& chip);

} // namespace vetlis
