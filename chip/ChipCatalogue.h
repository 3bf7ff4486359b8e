#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vetlis {

// One chip the programmer takes: how the lists show it, what the command line
// calls it and what the wire selects it by.
struct ChipEntry {
    std::uint8_t FamilyCode;   // the family as SelectChip sends it (ChipFamily::Code)
    const char* Name;          // as shown in the size list
    const char* PartName;      // the common part name: "24C64", "25640", "93C46"
    std::uint32_t Size;        // capacity in bytes
    std::uint8_t PageSize;     // most bytes one WriteBlock may carry
    std::uint8_t AddressMode;  // sent to the programmer with SelectChip
};

struct ChipFamily {
    const char* Name;          // as shown in the family list: "24 (I2C)"
    const char* Digits;        // "24": the family as part names and the command line write it
    std::uint8_t Code;         // sent with SelectChip; 0 there deselects
    std::uint8_t ReadCommand;
    std::uint8_t WriteCommand;
};

// In the order of the family list: "24 (I2C)", "25 (SPI)", "93 (MicroWire)".
std::span<const ChipFamily> ChipFamilies();

std::string_view FamilyDigits(int familyIndex);
// The family written as "24", "25" or "93"; nothing for anything else.
std::optional<int> FamilyIndexOf(std::string_view digits);
// The family SelectChip sends as code; nothing for a code no family has.
std::optional<int> FamilyIndexOfCode(int code);

// A family's chips, in the order of its size list.
std::span<const ChipEntry> ChipSizes(int familyIndex);

// The one set of chip parameters every operation reads.
struct ChipParameters {
    std::uint8_t FamilyIndex = 0;
    std::uint8_t ReadCommand = 0;
    std::uint8_t WriteCommand = 0;
    std::uint8_t AddressMode = 0;
    std::uint32_t ChipSize = 0;
    std::uint8_t PageSize = 0;

    std::uint8_t FamilyCode() const;
};

// Where a chip stands in the lists: family "24"/"25"/"93" and a size name.
struct ChipChoice {
    int FamilyIndex = 0;
    int SizeIndex = 0;
};
std::optional<ChipChoice> FindChip(std::string_view family, std::string_view sizeName);
// "FAMILY:SIZE" as the command line and demo mode take it, e.g. "24:64".
std::optional<ChipChoice> ParseChipName(std::string_view name);
const ChipEntry& ChipEntryOf(const ChipChoice& choice);

// A family choice: its commands and the parameters of its first size.
void SelectFamily(ChipParameters& parameters, int familyIndex);
// A size choice within the current family; the family and commands stay.
void SelectSize(ChipParameters& parameters, int familyIndex, int sizeIndex);

} // namespace vetlis
