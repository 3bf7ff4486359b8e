// The emulated programmer inside the tool's process, as demo mode and --emulate
// use it on every system: it identifies itself, takes a chip's blocks and gives
// them back, answers "no chip" for a family it does not hold, and says nothing
// once deselected.

#include "chip/ChipCatalogue.h"
#include "emulator/DemoContents.h"
#include "emulator/EmulatedProgrammers.h"

#include <doctest/doctest.h>

#include <array>
#include <numeric>

using namespace vetlis;

namespace {

// Goes from a catalogue name to filled-in parameters: the parser gives the family and size
// indexes, and the two Select calls apply them. The name must be one the parser accepts, because
// its result is dereferenced unchecked.
ChipParameters ChipNamed(std::string_view name)
{
    const ChipChoice choice = *ParseChipName(name);
    ChipParameters chip;
    SelectFamily(chip, choice.FamilyIndex);
    SelectSize(chip, choice.FamilyIndex, choice.SizeIndex);
    return chip;
}

} // namespace

TEST_CASE("the demo programmer identifies itself and holds the demo pattern")
{
    const auto programmer = emu::MakeDemoProgrammer(*ParseChipName("24:02"));
    programmer->Open();
    const auto identity = programmer->Identify(nullptr);
    // REQUIRE ends the case here if there is no identity, before the next line dereferences it.
    REQUIRE(identity);
    CHECK(identity->Major == 2);
    // Looks at the chip's memory directly, without a read command; 256 bytes is the whole 24:02.
    CHECK(programmer->contents() == emu::DemoContents(256));
}

TEST_CASE("a block written is the block read back, and on the chip")
{
    const ChipParameters chip = ChipNamed("24:02");
    const auto programmer = emu::MakeDemoProgrammer(*ParseChipName("24:02"));
    programmer->Open();
    REQUIRE(programmer->Select({chip.FamilyCode(), chip.AddressMode}, nullptr));

    std::array<std::uint8_t, 8> block{};
    std::iota(block.begin(), block.end(), std::uint8_t{0x40});
    // Starts at a value other than 0, so the check for 0 below passes only if WriteBlock has set
    // it.
    std::uint8_t status = 0xFF;
    REQUIRE(programmer->WriteBlock(chip.WriteCommand, 0x20, block, status, nullptr) == BlockAnswer::Answered);
    CHECK(status == 0);

    // Longer than the 8 bytes written, so only its start is compared. It begins as zeros while the
    // block runs from 0x40 to 0x47, so a buffer left untouched would fail.
    std::array<std::uint8_t, protocol::BlockLength> read{};
    REQUIRE(programmer->ReadBlock(chip.ReadCommand, 0x20, read, nullptr) == BlockAnswer::Answered);
    CHECK(std::equal(block.begin(), block.end(), read.begin()));
    const auto contents = programmer->contents();
    // Checks the memory itself at 0x20 to 0x27, so a reply that merely echoes the written bytes is
    // not enough.
    CHECK(std::equal(block.begin(), block.end(), contents.begin() + 0x20));
    programmer->Deselect();
}

TEST_CASE("a family the socket does not hold reads as no chip")
{
    const ChipParameters spi = ChipNamed("25:010");
    const auto programmer = emu::MakeDemoProgrammer(*ParseChipName("24:02"));
    programmer->Open();
    // The result of Select is left aside here; what matters is that the read afterwards is
    // answered with NoChip.
    programmer->Select({spi.FamilyCode(), spi.AddressMode}, nullptr);
    std::array<std::uint8_t, protocol::BlockLength> read{};
    CHECK(programmer->ReadBlock(spi.ReadCommand, 0, read, nullptr) == BlockAnswer::NoChip);
}

TEST_CASE("after the deselect the way is closed and no block is answered until selected again")
{
    const ChipParameters chip = ChipNamed("24:02");
    const auto programmer = emu::MakeDemoProgrammer(*ParseChipName("24:02"));
    // Select comes without an Open before it and must still succeed, or the checks after the
    // deselect would prove nothing.
    REQUIRE(programmer->Select({chip.FamilyCode(), chip.AddressMode}, nullptr));
    programmer->Deselect();
    CHECK_FALSE(programmer->IsOpen());
    std::array<std::uint8_t, protocol::BlockLength> read{};
    CHECK(programmer->ReadBlock(chip.ReadCommand, 0, read, nullptr) == BlockAnswer::OutOfStep);
}
