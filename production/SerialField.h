#pragma once

#include "image/MemoryImage.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vetlis {

// Where a chip's serial number goes: Length bytes (1..8) at Address, least
// significant first unless BigEndian; the first chip gets Start.
struct SerialField {
    std::uint32_t Address = 0;
    int Length = 0;
    std::uint64_t Start = 0;
    bool BigEndian = false;

    std::uint32_t End() const { return Address + static_cast<std::uint32_t>(Length); }
    // The largest number handed out; for eight bytes one short of all ones, so
    // the number after it can still be stored.
    std::uint64_t Largest() const { return Length >= 8 ? ~std::uint64_t{0} - 1 : (std::uint64_t{1} << (8 * Length)) - 1; }
};

// "ADDR:LEN:START[:be]", numbers decimal or 0x-hex; nothing when malformed or
// when START does not fit in LEN bytes.
std::optional<SerialField> ParseSerialField(const QString& text);

// Puts number into the image at the field, and makes sure the written range
// reaches the field's end.
void PatchSerial(MemoryImage& image, const SerialField& field, std::uint64_t number);

// The number the field holds in image, as PatchSerial put it there.
std::uint64_t SerialIn(const MemoryImage& image, const SerialField& field);

// Whether written holds image (up to the image's end with the field) at every
// address outside the field.
bool HoldsImageBesideField(const MemoryImage& written, const MemoryImage& image, const SerialField& field);

} // namespace vetlis
