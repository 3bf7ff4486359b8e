// The save on every system: a new file, an existing one replaced only at the
// commit, and nothing left behind by a save that is dropped, moved or refused.

#include "ImageBytes.h"
#include "ScratchFolder.h"

#include "image/FileChoice.h"
#include "image/FileIo.h"
#include "image/ImageWriters.h"

#include <doctest/doctest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace vetlis;
using namespace vetlis::test;
using Names = std::vector<std::string>;

namespace {

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller goes on to read or replace it. Binary mode keeps line ends as given, and an
// existing file is cut to the new content.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST_CASE("a new file holds exactly the image's bytes")
{
    struct Row {
        ImageFormat format;
        std::uint32_t count;
    };
    // Both hex counts are multiples of 16, which the size formula below needs, as it counts whole
    // lines only. The binary row of 0 covers an empty file, which must still be created.
    for (const Row row : {Row{ImageFormat::IntelHex, 128}, Row{ImageFormat::IntelHex, 65536},
                          Row{ImageFormat::PlainBinary, 512}, Row{ImageFormat::PlainBinary, 0}}) {
        const bool hex = row.format == ImageFormat::IntelHex;
        CAPTURE(hex);
        CAPTURE(row.count);
        ScratchFolder folder;
        const auto path = folder.path() / "out.file";
        auto image = RandomImage(row.count);
        CHECK(SaveImageFile(path, row.format, *image, row.count));
        CHECK(FolderNames(folder.path()) == Names{"out.file"});

        const std::string saved = ReadFileBytes(path);
        auto loaded = ErasedImage();
        if (hex) {
            // A full data line takes 45 bytes: the colon, 8 digits of count, address and type, 32
            // of data, 2 of checksum, then CR LF. The end record takes 13. For 128 bytes that is 8
            // * 45 + 13 = 373.
            CHECK(saved.size() == row.count / 16 * 45 + 13);
            CHECK(LoadHexFile(ByteSpan(saved), *loaded).ok());
        } else {
            CHECK(saved.size() == row.count);
            LoadBinaryFile(ByteSpan(saved), *loaded);
        }
        // The loader derives the end from the file alone, so a byte lost or added by the save
        // shows here as well as in the size.
        CHECK(loaded->ImageEnd == row.count);
        CHECK(ImageSlice(*loaded, 0, row.count) == ImageSlice(*image, 0, row.count));
    }
}

TEST_CASE("an existing file is replaced at the commit, not before")
{
    ScratchFolder folder;
    const auto path = folder.path() / "chip.hex";
    // The old content is longer than the 58 bytes saved below, so a save that wrote over it
    // without cutting the rest would fail the size check.
    WriteFileBytes(path, std::string(1000, 'x'));
    auto image = RandomImage(5);
    std::optional<PendingSave> save = PendingSave::Begin(path);
    REQUIRE(save);
    CHECK(ReadFileBytes(path) == std::string(1000, 'x'));
    CHECK(save->Commit(ImageFormat::IntelHex, *image, 16));
    // These nine characters are the colon, the count 10 (16 bytes), the address 0000 and the
    // record type 00.
    CHECK(ReadFileBytes(path).substr(0, 9) == ":10000000");
    CHECK(ReadFileBytes(path).size() == 45 + 13); // the longer old file is gone whole
    CHECK(FolderNames(folder.path()) == Names{"chip.hex"});
}

TEST_CASE("a save dropped before its commit leaves no trace")
{
    ScratchFolder folder;
    const auto path = folder.path() / "chip.bin";
    WriteFileBytes(path, "old");
    {
        std::optional<PendingSave> save = PendingSave::Begin(path);
        REQUIRE(save);
    }
    // The destructor has run at the brace above, so any temporary file it failed to remove would
    // be listed here.
    CHECK(FolderNames(folder.path()) == Names{"chip.bin"});
    CHECK(ReadFileBytes(path) == "old");
}

TEST_CASE("a moved save is committed by its new owner alone")
{
    ScratchFolder folder;
    const auto path = folder.path() / "chip.bin";
    auto image = RandomImage(6);
    std::optional<PendingSave> first = PendingSave::Begin(path);
    REQUIRE(first);
    {
        // Moving out of the optional does not empty it: first still holds a moved-from
        // PendingSave, and the reset runs its destructor while second is waiting to commit. If
        // both owned the new file, that destructor would spoil the commit.
        PendingSave second(std::move(*first));
        first.reset(); // the moved-from save leaves the new file alone
        CHECK(second.Commit(ImageFormat::PlainBinary, *image, 8));
    }
    // By now second is destroyed too, so this also shows that the destructor of a committed save
    // leaves the target in place.
    CHECK(ReadFileBytes(path) == ImageSlice(*image, 0, 8));
    CHECK(FolderNames(folder.path()) == Names{"chip.bin"});
}

TEST_CASE("a second commit fails and changes nothing")
{
    ScratchFolder folder;
    const auto path = folder.path() / "chip.bin";
    auto image = RandomImage(7);
    std::optional<PendingSave> save = PendingSave::Begin(path);
    REQUIRE(save);
    CHECK(save->Commit(ImageFormat::PlainBinary, *image, 8));
    // The second call asks for 16 bytes instead of 8, so even a partly successful commit would
    // change the file's length.
    CHECK_FALSE(save->Commit(ImageFormat::PlainBinary, *image, 16));
    CHECK(ReadFileBytes(path) == ImageSlice(*image, 0, 8));
}

TEST_CASE("a missing folder or a folder as the target is refused")
{
    ScratchFolder folder;
    auto image = RandomImage(9);
    const auto missing = folder.path() / "missing" / "chip.bin";
    CHECK_FALSE(PendingSave::Begin(missing));
    CHECK_FALSE(SaveImageFile(missing, ImageFormat::IntelHex, *image, 16));

    std::filesystem::create_directory(folder.path() / "folder");
    CHECK_FALSE(PendingSave::Begin(folder.path() / "folder"));
    // Appending an empty name gives a path that ends in a separator and has no file name.
    CHECK_FALSE(PendingSave::Begin(folder.path() / ""));
    CHECK(std::filesystem::is_directory(folder.path() / "folder"));
    CHECK(FolderNames(folder.path()) == Names{"folder"});
}

TEST_CASE("a new file is made only where no file is, on every system")
{
    ScratchFolder folder;
    const auto taken = folder.path() / "taken.bin";
    WriteFileBytes(taken, "keep");
    // Cleared first, so the EEXIST checked below can only come from this call and not from an
    // earlier failure.
    errno = 0;
    CHECK(detail::CreateNewFile(taken) == nullptr);
    CHECK(errno == EEXIST);
    CHECK(ReadFileBytes(taken) == "keep");

    const auto fresh = folder.path() / "fresh.bin";
    // The caller owns the returned stream. It has to be closed before the file is read back, as
    // the text may sit in the stream's buffer until then.
    std::FILE* file = detail::CreateNewFile(fresh);
    REQUIRE(file != nullptr);
    CHECK(std::fputs("new", file) >= 0);
    CHECK(std::fclose(file) == 0);
    CHECK(ReadFileBytes(fresh) == "new");
}
