// The Intel HEX and plain binary writers: exact lines, sizes, round trips through
// the loaders, and the report of a write that did not reach the file.

#include "ImageBytes.h"
#include "ScratchFolder.h"

#include "image/FileChoice.h"
#include "image/HexReader.h"
#include "image/ImageWriters.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// What a writer puts into a fresh file, or nothing when it reports failure.
template <typename Writer>
std::optional<std::string> Written(Writer write, const MemoryImage& image, std::uint32_t count)
{
    // The temporary file is open for both writing and reading and disappears when it is closed.
    // REQUIRE ends the test case if none can be had.
    std::FILE* file = std::tmpfile();
    REQUIRE(file);
    std::optional<std::string> bytes;
    if (write(file, image, count)) {
        // A stream must be repositioned between writing and reading; the rewind does this and also
        // starts the read at the first byte.
        std::rewind(file);
        std::vector<char> buffer(65536);
        std::size_t got;
        // Makes the result an empty string before the first read, so a successful write of no
        // bytes differs from a failed write, which returns nothing.
        bytes.emplace();
        // Reads until a call yields nothing. The largest hex file, 4096 * 45 + 13 = 184333 bytes,
        // takes two full buffers and one of 53261 bytes.
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            bytes->append(buffer.data(), got);
    }
    std::fclose(file);
    return bytes;
}

// Ends the test case if the writer reports failure, so callers always get the text of a successful
// write. Tests that expect a refusal call Written directly.
std::string HexOf(const MemoryImage& image, std::uint32_t count)
{
    const auto written = Written(WriteHexFile, image, count);
    REQUIRE(written);
    return *written;
}

std::string BinaryOf(const MemoryImage& image, std::uint32_t count)
{
    const auto written = Written(WriteBinaryFile, image, count);
    REQUIRE(written);
    return *written;
}

// 0x01, 0x02, ... from address 0.
std::unique_ptr<MemoryImage> CountingImage()
{
    auto image = ErasedImage();
    for (std::uint32_t i = 0; i < ImageCapacity; ++i)
        image->Image[i] = static_cast<std::uint8_t>(i + 1);
    return image;
}

// Counts occurrences that do not overlap, as each search resumes behind the last match. The piece
// must not be empty, or the search would never move on.
std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

} // namespace

TEST_CASE("a hex byte and its checksum")
{
    std::string line = ":";
    // Starting from a value other than zero shows that PutHexByte adds to the running sum instead
    // of setting it. The sum 0xF0 + 0xAB + 0x05 is 0x1A0, of which the byte keeps 0xA0.
    std::uint8_t checksum = 0xF0;
    PutHexByte(line, 0xAB, checksum);
    PutHexByte(line, 0x05, checksum);
    CHECK(line == ":AB05");
    CHECK(checksum == static_cast<std::uint8_t>(0xF0 + 0xAB + 0x05));
}

TEST_CASE("hex lines, exactly")
{
    struct Row {
        const char* name;
        std::string image; // bytes from address 0, the rest 0xFF
        std::uint32_t count;
        std::string file;
    };
    std::string counting;
    for (int i = 1; i <= 0x20; ++i)
        counting += static_cast<char>(i);
    // The last byte of a record brings the sum of all its bytes to 0 modulo 256. For count 1 the
    // sum is 0x01 + 0xA5 = 0xA6, so the checksum is 0x5A. The 0xFF rows show that erased bytes are
    // written out like any others, and the count 20 row that a short last line holds just the 4
    // bytes left.
    const Row rows[] = {
        {"0x01 to 0x20", counting, 32,
         ":100000000102030405060708090A0B0C0D0E0F1068\r\n"
         ":100010001112131415161718191A1B1C1D1E1F2058\r\n"
         ":00000001FF\r\n"},
        {"0xFF at 0 and 0x10", "", 32,
         ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n"
         ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0\r\n"
         ":00000001FF\r\n"},
        {"count 20", counting, 20,
         ":100000000102030405060708090A0B0C0D0E0F1068\r\n"
         ":0400100011121314A2\r\n"
         ":00000001FF\r\n"},
        {"count 1", "\xA5", 1, ":01000000A55A\r\n:00000001FF\r\n"},
        {"count 0", counting, 0, ":00000001FF\r\n"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        auto memory = ErasedImage();
        // Only the row's own bytes are overlaid on the erased image, so an empty string leaves
        // 0xFF everywhere.
        std::copy(row.image.begin(), row.image.end(), memory->Image.begin());
        CHECK(HexOf(*memory, row.count) == row.file);
    }
}

TEST_CASE("hex file sizes")
{
    struct Row {
        std::uint32_t count;
        std::size_t size;
        std::size_t lines;
    };
    // A line of n data bytes takes 13 + 2 * n characters. Count 17 therefore gives one line of 45,
    // one of 15 and the end record of 13. Count 65535 is 4095 full lines and a last one of 15
    // bytes, 43 characters long.
    const Row rows[] = {
        {0, 13, 1},
        {1, 15 + 13, 2},
        {16, 45 + 13, 2},
        {17, 45 + 15 + 13, 3},
        {128, 373, 9},
        {512, 32 * 45 + 13, 33},
        {65535, 4095 * 45 + (13 + 30) + 13, 4097},
        {65536, 4096 * 45 + 13, 4097},
    };
    for (const Row& row : rows) {
        CAPTURE(row.count);
        const std::string file = HexOf(*RandomImage(row.count), row.count);
        CHECK(file.size() == row.size);
        CHECK(Count(file, "\r\n") == row.lines);
        // With count 0 the end record is the whole file and no line end comes before it, hence the
        // second alternative.
        CHECK((file.ends_with("\r\n:00000001FF\r\n") || file == ":00000001FF\r\n"));
    }
}

TEST_CASE("the layout of a full image")
{
    // 64 KiB: 4096 data lines of 45 bytes at 0x0000, 0x0010 ... 0xFFF0, then the
    // end record of 13 bytes.
    const std::string file = HexOf(*CountingImage(), ImageCapacity);
    // The loop cuts the text at fixed steps of 45, which only makes sense for this exact size, so
    // a wrong one ends the test case here.
    REQUIRE(file.size() == 4096 * 45 + 13);
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < 4096; ++i) {
        const std::string line = file.substr(i * 45, 45);
        const auto address = static_cast<unsigned>(i * 16);
        std::string head = ":10";
        for (int shift = 12; shift >= 0; shift -= 4)
            head += digits[(address >> shift) & 0x0F];
        head += "00";
        // The checks run only for a line that differs, so a good file adds no thousands of passed
        // assertions, and a bad line is reported with its index.
        if (line.substr(0, 9) != head || !line.ends_with("\r\n")) {
            CAPTURE(i);
            CHECK(line.substr(0, 9) == head);
            CHECK(line.ends_with("\r\n"));
        }
    }
    // A fixed text for the last data line, independent of the address arithmetic in the loop.
    CHECK(file.substr(4095 * 45, 9) == ":10FFF000");
    CHECK(file.substr(4096 * 45) == ":00000001FF\r\n");
}

TEST_CASE("a binary file is the bytes alone")
{
    auto image = RandomImage(512);
    CHECK(BinaryOf(*image, 512) == ImageSlice(*image, 0, 512));
    CHECK(BinaryOf(*image, 0).empty());
    CHECK(BinaryOf(*image, ImageCapacity) == ImageSlice(*image, 0, ImageCapacity));
}

TEST_CASE("round trips through the loaders")
{
    // The counts lie on both sides of a full 16-byte line and of the image's end. At 65536 nothing
    // is left over and erasedRest is empty.
    for (std::uint32_t count : {0u, 1u, 15u, 16u, 17u, 20u, 128u, 4096u, 65535u, 65536u}) {
        CAPTURE(count);
        auto image = RandomImage(count + 7);
        const std::string erasedRest(ImageCapacity - count, '\xFF');

        // Intel HEX: the same bytes at 0 upward, the end count, 0xFF after them.
        auto loaded = ErasedImage();
        CHECK(LoadHexFile(ByteSpan(HexOf(*image, count)), *loaded).ok());
        CHECK(loaded->ImageEnd == count);
        CHECK(ImageSlice(*loaded, 0, count) == ImageSlice(*image, 0, count));
        CHECK(ImageSlice(*loaded, count, ImageCapacity - count) == erasedRest);

        // Plain binary: the same.
        loaded = ErasedImage();
        LoadBinaryFile(ByteSpan(BinaryOf(*image, count)), *loaded);
        CHECK(loaded->ImageEnd == count);
        CHECK(ImageSlice(*loaded, 0, count) == ImageSlice(*image, 0, count));
        CHECK(ImageSlice(*loaded, count, ImageCapacity - count) == erasedRest);
    }
}

TEST_CASE("a count above the image is refused")
{
    // One byte more than the image holds, 65537, is the smallest count that must be refused.
    // Written then returns nothing.
    auto image = ErasedImage();
    CHECK_FALSE(Written(WriteHexFile, *image, ImageCapacity + 1));
    CHECK_FALSE(Written(WriteBinaryFile, *image, ImageCapacity + 1));
}

TEST_CASE("a full device fails every write")
{
    // /dev/full takes nothing: every write fails with "no space left".
    std::FILE* full = std::fopen("/dev/full", "wb");
    // Where the device is missing the test case passes with a message and checks nothing.
    if (!full) {
        MESSAGE("/dev/full is not available here");
        return;
    }
    auto image = RandomImage(1);
    CHECK_FALSE(WriteHexFile(full, *image, 128));
    // The error flag of a stream stays set until it is cleared. Without this the next writer could
    // fail because of the earlier error and not its own.
    std::clearerr(full);
    // A single byte fits the stream's buffer, so the device's refusal shows only when the buffer
    // is flushed. A writer that looked only at the result of its buffered write would report
    // success.
    CHECK_FALSE(WriteBinaryFile(full, *image, 1));
    std::clearerr(full);
    CHECK_FALSE(WriteHexFile(full, *image, 0)); // the end record alone fails too
    std::fclose(full);
}

TEST_CASE("a file open for reading takes no write")
{
    ScratchFolder folder;
    const std::filesystem::path path = folder.path() / "readonly.bin";
    std::ofstream(path, std::ios::binary) << "old";
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    REQUIRE(file);
    auto image = RandomImage(2);
    // The stream was opened with "rb", so the C library itself refuses the write, whatever the
    // rights on the file are.
    CHECK_FALSE(WriteHexFile(file, *image, 16));
    CHECK_FALSE(WriteBinaryFile(file, *image, 16));
    std::fclose(file);
    CHECK(ReadFileBytes(path) == "old");
}
