#include "ChipCatalogue.h"

#include <array>
#include <stdexcept>

namespace vetlis {

const ChipEntry ChipTable24[] = {
    {"01", 0, 128, 8},
    {"02", 0, 256, 8},
    {"04", 0, 512, 16},
    {"08", 0, 1024, 16},
    {"16", 0, 2048, 16},
    {"32", 1, 4096, 32},
    {"64", 1, 8192, 32},
    {"128", 1, 16384, 32},
    {"256", 1, 32768, 32},
    {"512", 1, 65536, 32},
    {nullptr, 0, 0, 0},
};

const ChipEntry ChipTable25[] = {
    {"010", 0, 128, 8},
    {"020", 0, 256, 8},
    {"040", 0, 512, 8},
    {"080", 1, 1024, 32},
    {"160", 1, 2048, 32},
    {"320", 1, 4096, 32},
    {"640", 1, 8192, 32},
    {"128", 1, 16384, 32},
    {"256", 1, 32768, 32},
    {nullptr, 0, 0, 0},
};

const ChipEntry ChipTable93[] = {
    {"46", 0, 128, 1},
    {"56", 1, 256, 1},
    {"66", 1, 512, 1},
    {"76", 2, 1024, 1},
    {"86", 2, 2048, 1},
    {nullptr, 0, 0, 0},
};

namespace {

constexpr std::size_t MaxSizeNames = 256;

const std::array<ChipFamily, 3> Families = {{
    {"24 (I2C)", 0x20, 0x21, ChipTable24},
    {"25 (SPI)", 0x30, 0x31, ChipTable25},
    {"93 (MicroWire)", 0x40, 0x41, ChipTable93},
}};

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
    const ChipEntry* catalogue = Families.at(familyIndex).Catalogue;
    std::size_t count = 0;
    while (count < MaxSizeNames && catalogue[count].Name != nullptr)
        ++count;
    return {catalogue, count};
}

void SelectFamily(ChipParameters& parameters, int familyIndex)
{
    const ChipFamily& family = Families.at(familyIndex);
    parameters.FamilyIndex = static_cast<std::uint8_t>(familyIndex);
    parameters.ReadCommand = family.ReadCommand;
    parameters.WriteCommand = family.WriteCommand;
    TakeEntry(parameters, family.Catalogue[0]);
}

void SelectSize(ChipParameters& parameters, int familyIndex, int sizeIndex)
{
    const std::span<const ChipEntry> sizes = ChipSizes(familyIndex);
    if (sizeIndex < 0 || static_cast<std::size_t>(sizeIndex) >= sizes.size())
        throw std::out_of_range("no such chip size in the family's list");
    TakeEntry(parameters, sizes[static_cast<std::size_t>(sizeIndex)]);
}

} // namespace vetlis
