#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vetlis {

struct ChipEntry {
    const char* Name;          // as shown in the size list; nullptr ends a table
    std::uint8_t AddressMode;  // sent to the programmer with SelectChip
    std::uint32_t Size;        // capacity in bytes
    std::uint8_t PageSize;     // most bytes one WriteBlock may carry
};

extern const ChipEntry ChipTable24[];
extern const ChipEntry ChipTable25[];
extern const ChipEntry ChipTable93[];

struct ChipFamily {
    const char* Name;          // as shown in the family list
    std::uint8_t ReadCommand;
    std::uint8_t WriteCommand;
    const ChipEntry* Catalogue;
};

// In the order of the family list: "24 (I2C)", "25 (SPI)", "93 (MicroWire)".
std::span<const ChipFamily> ChipFamilies();

// "24" for "24 (I2C)": the family as part names and the command line write it.
std::string_view FamilyDigits(int familyIndex);
// The family written as "24", "25" or "93"; nothing for anything else.
std::optional<int> FamilyIndexOf(std::string_view digits);

// The named entries of a family's table, in list order.
std::span<const ChipEntry> ChipSizes(int familyIndex);

// The one set of chip parameters every operation reads.
struct ChipParameters {
    std::uint8_t FamilyIndex = 0;
    std::uint8_t ReadCommand = 0;
    std::uint8_t WriteCommand = 0;
    std::uint8_t AddressMode = 0;
    std::uint32_t ChipSize = 0;
    std::uint8_t PageSize = 0;

    std::uint8_t FamilyCode() const { return FamilyIndex + 1; }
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
