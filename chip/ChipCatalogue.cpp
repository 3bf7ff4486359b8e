/*
 * Holds the fixed tables of chip families and chips, and copies their values into the
 * ChipParameters that the operations read. A family index picks a row of Families, that row's code
 * finds its run of rows in Chips, and a size index then picks within the run. SelectFamily sets
 * the family, its commands and its first size; SelectSize afterwards replaces just the values that
 * depend on the size. The tables are constants with static lifetime, so the spans handed out stay
 * valid for the whole run.
 */
#include "ChipCatalogue.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vetlis {

namespace {

// Codes start at 1 because a code of 0 deselects the chip.
constexpr std::uint8_t I2c = 1;
constexpr std::uint8_t Spi = 2;
constexpr std::uint8_t MicroWire = 3;

// A row's position is the family index used elsewhere, so moving a row changes what a stored
// FamilyIndex means. The command line also counts on index 0 being family 24.
constexpr std::array<ChipFamily, 3> Families = {{
    {.Name = "24 (I2C)", .Digits = "24", .Code = I2c, .ReadCommand = 0x20, .WriteCommand = 0x21},
    {.Name = "25 (SPI)", .Digits = "25", .Code = Spi, .ReadCommand = 0x30, .WriteCommand = 0x31},
    {.Name = "93 (MicroWire)", .Digits = "93", .Code = MicroWire, .ReadCommand = 0x40, .WriteCommand = 0x41},
}};

// Grouped by family in the order of the family list, each family's chips in
// the order of its size list.
constexpr ChipEntry Chips[] = {
    {.FamilyCode = I2c, .Name = "01", .PartName = "24C01", .Size = 128, .PageSize = 8, .AddressMode = 0},
    {.FamilyCode = I2c, .Name = "02", .PartName = "24C02", .Size = 256, .PageSize = 8, .AddressMode = 0},
    {.FamilyCode = I2c, .Name = "04", .PartName = "24C04", .Size = 512, .PageSize = 16, .AddressMode = 0},
    {.FamilyCode = I2c, .Name = "08", .PartName = "24C08", .Size = 1024, .PageSize = 16, .AddressMode = 0},
    {.FamilyCode = I2c, .Name = "16", .PartName = "24C16", .Size = 2048, .PageSize = 16, .AddressMode = 0},
    {.FamilyCode = I2c, .Name = "32", .PartName = "24C32", .Size = 4096, .PageSize = 32, .AddressMode = 1},
    {.FamilyCode = I2c, .Name = "64", .PartName = "24C64", .Size = 8192, .PageSize = 32, .AddressMode = 1},
    {.FamilyCode = I2c, .Name = "128", .PartName = "24C128", .Size = 16384, .PageSize = 32, .AddressMode = 1},
    {.FamilyCode = I2c, .Name = "256", .PartName = "24C256", .Size = 32768, .PageSize = 32, .AddressMode = 1},
    {.FamilyCode = I2c, .Name = "512", .PartName = "24C512", .Size = 65536, .PageSize = 32, .AddressMode = 1},

    {.FamilyCode = Spi, .Name = "010", .PartName = "25010", .Size = 128, .PageSize = 8, .AddressMode = 0},
    {.FamilyCode = Spi, .Name = "020", .PartName = "25020", .Size = 256, .PageSize = 8, .AddressMode = 0},
    {.FamilyCode = Spi, .Name = "040", .PartName = "25040", .Size = 512, .PageSize = 8, .AddressMode = 0},
    {.FamilyCode = Spi, .Name = "080", .PartName = "25080", .Size = 1024, .PageSize = 32, .AddressMode = 1},
    {.FamilyCode = Spi, .Name = "160", .PartName = "25160", .Size = 2048, .PageSize = 32, .AddressMode = 1},
    {.FamilyCode = Spi, .Name = "320", .PartName = "25320", .Size = 4096, .PageSize = 32, .AddressMode = 1},
    {.FamilyCode = Spi, .Name = "640", .PartName = "25640", .Size = 8192, .PageSize = 32, .AddressMode = 1},
    {.FamilyCode = Spi, .Name = "128", .PartName = "25128", .Size = 16384, .PageSize = 32, .AddressMode = 1},
    {.FamilyCode = Spi, .Name = "256", .PartName = "25256", .Size = 32768, .PageSize = 32, .AddressMode = 1},

    {.FamilyCode = MicroWire, .Name = "46", .PartName = "93C46", .Size = 128, .PageSize = 1, .AddressMode = 0},
    {.FamilyCode = MicroWire, .Name = "56", .PartName = "93C56", .Size = 256, .PageSize = 1, .AddressMode = 1},
    {.FamilyCode = MicroWire, .Name = "66", .PartName = "93C66", .Size = 512, .PageSize = 1, .AddressMode = 1},
    {.FamilyCode = MicroWire, .Name = "76", .PartName = "93C76", .Size = 1024, .PageSize = 1, .AddressMode = 2},
    {.FamilyCode = MicroWire, .Name = "86", .PartName = "93C86", .Size = 2048, .PageSize = 1, .AddressMode = 2},
};

// Leaves FamilyIndex and the two commands alone, so that SelectSize can use it without undoing the
// family choice.
void TakeEntry(ChipParameters& parameters, const ChipEntry& entry)
{
    parameters.AddressMode = entry.AddressMode;
    parameters.ChipSize = entry.Size;
    parameters.PageSize = entry.PageSize;
}

} // namespace

std::span<const ChipFamily> ChipFamilies()
{
    return Families;
}

std::span<const ChipEntry> ChipSizes(int familyIndex)
{
    // at() throws std::out_of_range for an index past the table. A negative index becomes a huge
    // std::size_t and is refused the same way.
    const std::uint8_t code = Families.at(static_cast<std::size_t>(familyIndex)).Code;
    // The two searches cut out one run of equal codes: for index 1 they stop at 25010 and at
    // 93C46, which gives nine chips.
    const auto first = std::find_if(std::begin(Chips), std::end(Chips),
                                    [code](const ChipEntry& chip) { return chip.FamilyCode == code; });
    // A family's rows must stand together, since a row after the first change of code would be
    // left out. For the last family no change comes, and the run ends with the table.
    const auto last = std::find_if(first, std::end(Chips),
                                   [code](const ChipEntry& chip) { return chip.FamilyCode != code; });
    return {first, last};
}

std::uint8_t ChipParameters::FamilyCode() const
{
    return Families.at(FamilyIndex).Code;
}

void SelectFamily(ChipParameters& parameters, int familyIndex)
{
    // Looked up before a field changes, so a bad index throws and leaves parameters as they were.
    const ChipFamily& family = Families.at(static_cast<std::size_t>(familyIndex));
    parameters.FamilyIndex = static_cast<std::uint8_t>(familyIndex);
    parameters.ReadCommand = family.ReadCommand;
    parameters.WriteCommand = family.WriteCommand;
    // front() needs a list that is not empty, so a family added above must get at least one chip.
    TakeEntry(parameters, ChipSizes(familyIndex).front());
}

// The list comes from the familyIndex argument, not from parameters, so the two must agree;
// otherwise one family's size would be joined to another's commands.
void SelectSize(ChipParameters& parameters, int familyIndex, int sizeIndex)
{
    const std::span<const ChipEntry> sizes = ChipSizes(familyIndex);
    // The span's operator[] checks nothing, so the index is checked here: family 24 has ten chips,
    // and index 10 throws.
    if (sizeIndex < 0 || static_cast<std::size_t>(sizeIndex) >= sizes.size())
        throw std::out_of_range("no such chip size in the family's list");
    TakeEntry(parameters, sizes[static_cast<std::size_t>(sizeIndex)]);
}

} // namespace vetlis
