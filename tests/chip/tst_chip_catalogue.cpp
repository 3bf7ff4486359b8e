// The chip catalogue: the lists the window shows, the names the command line and
// demo mode take, and the parameters a choice gives every operation.

#include "chip/ChipCatalogue.h"

#include <doctest/doctest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace vetlis;

TEST_CASE("chip names are found in their family's list")
{
    struct Row {
        std::string_view name;
        int family;
        int size;
    };
    // The numbers are positions in the lists, not sizes: 24:64 is the seventh entry of the first
    // family, hence 0 and 6.
    const Row rows[] = {
        {"24:01", 0, 0}, {"24:64", 0, 6}, {"24:512", 0, 9},
        {"25:010", 1, 0}, {"25:128", 1, 7}, {"25:256", 1, 8},
        {"93:46", 2, 0}, {"93:86", 2, 4},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        const auto choice = ParseChipName(row.name);
        // An empty result must end the case here, before the checks below dereference it.
        REQUIRE(choice);
        CHECK(choice->FamilyIndex == row.family);
        CHECK(choice->SizeIndex == row.size);
    }
}

// The name must match in full: a missing part, an extra colon, a space or a leading zero is enough
// to refuse it.
TEST_CASE("names outside the lists are refused")
{
    // A size of one family is no size of another; only the family's digits name it.
    for (std::string_view name : {"", "24", "24:", ":64", "64", "26:64", "24:640", "25:64", "93:01",
                                  "24 (I2C):64", "24:64:", "24: 64", "24:064", "24:64 "}) {
        CAPTURE(name);
        CHECK_FALSE(ParseChipName(name));
    }
}

TEST_CASE("every family's list is in rising size with blocks that fit the chip")
{
    const auto families = ChipFamilies();
    REQUIRE(families.size() == 3);
    // The last valid positions are therefore 9, 8 and 4, the highest ones the name test above
    // looks up.
    const std::size_t expectedCounts[] = {10, 9, 5};
    for (std::size_t f = 0; f < families.size(); ++f) {
        CAPTURE(families[f].Name);
        const auto sizes = ChipSizes(static_cast<int>(f));
        CHECK(sizes.size() == expectedCounts[f]);
        std::set<std::string> names;
        // Starting from 0 also makes the first entry prove that its size is not zero, and the
        // strict comparison rules out two entries of one size.
        std::uint32_t previous = 0;
        for (const ChipEntry& entry : sizes) {
            CAPTURE(entry.Name);
            // insert reports false for a name already in the set, which would make a chip name
            // ambiguous within its family.
            CHECK(names.insert(entry.Name).second);
            CHECK(entry.Size > previous);
            // At 65536 bytes the last address is 0xFFFF, the highest that the two address bytes of
            // a request can carry.
            CHECK(entry.Size <= 65536);
            // A write block never crosses a page, and one block carries 32 bytes at most.
            REQUIRE(entry.PageSize > 0);
            CHECK(entry.PageSize <= 32);
            // The REQUIRE above has ruled out a zero divisor. A remainder here would leave the
            // chip ending in a partial page.
            CHECK(entry.Size % entry.PageSize == 0);
            previous = entry.Size;
        }
    }
}

TEST_CASE("a family choice takes its commands and its first size")
{
    ChipParameters parameters;
    SelectFamily(parameters, 1);
    CHECK(parameters.FamilyIndex == 1);
    // The family code is not the list position: position 1 has code 2.
    CHECK(parameters.FamilyCode() == 2);
    CHECK(parameters.ReadCommand == 0x30);
    CHECK(parameters.WriteCommand == 0x31);
    CHECK(parameters.ChipSize == 128);
    CHECK(parameters.PageSize == 8);
    CHECK(parameters.AddressMode == 0);

    // A new size within the family changes size, page and address mode, but must leave the
    // family's commands alone.
    SelectSize(parameters, 1, 3);
    CHECK(parameters.FamilyIndex == 1);
    CHECK(parameters.ReadCommand == 0x30);
    CHECK(parameters.ChipSize == 1024);
    CHECK(parameters.PageSize == 32);
    CHECK(parameters.AddressMode == 1);
}

TEST_CASE("a size beyond the family's list is refused and changes nothing")
{
    ChipParameters parameters;
    SelectFamily(parameters, 2);
    // The last of five entries is chosen, so 5 is the first position past the end. It also differs
    // from the family's first size, so a refused call that had already reset the parameters would
    // show below.
    SelectSize(parameters, 2, 4);
    const ChipParameters before = parameters;
    CHECK_THROWS_AS(SelectSize(parameters, 2, 5), std::out_of_range);
    CHECK_THROWS_AS(SelectSize(parameters, 2, -1), std::out_of_range);
    // Three families make 3 the first invalid one; the family index must still be 2 afterwards.
    CHECK_THROWS_AS(SelectFamily(parameters, 3), std::out_of_range);
    CHECK(parameters.ChipSize == before.ChipSize);
    CHECK(parameters.AddressMode == before.AddressMode);
    CHECK(parameters.FamilyIndex == before.FamilyIndex);
}

TEST_CASE("a chip's entry is the one its name chose")
{
    const auto choice = ParseChipName("93:66");
    REQUIRE(choice);
    const ChipEntry& entry = ChipEntryOf(*choice);
    CHECK(std::string_view(entry.Name) == "66");
    CHECK(entry.Size == 512);
}
