// The Intel HEX reader: digits, single records, and whole files with their line
// ends, errors and line numbers.

#include "ImageBytes.h"

#include "image/HexReader.h"

#include <doctest/doctest.h>

#include <sstream>
#include <string>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// The expected image: every byte 0xFF except the runs given as
// "ADDRESS=HEXBYTES ADDRESS=HEXBYTES ..." (addresses in hex, later runs win).
std::unique_ptr<MemoryImage> ExpectedImage(const std::string& runs)
{
    // Only the bytes are filled in. ImageEnd stays 0, so the tests check the end on its own. An
    // empty string gives a wholly erased image.
    auto image = ErasedImage();
    std::istringstream words(runs);
    std::string run;
    while (words >> run) {
        const std::size_t equals = run.find('=');
        std::uint32_t address = static_cast<std::uint32_t>(std::stoul(run.substr(0, equals), nullptr, 16));
        // Takes two hex digits per byte. For "10=01020304" the '=' is at 2, the pairs start at 3,
        // 5, 7 and 9, and the bytes land at 0x10 to 0x13.
        for (std::size_t at = equals + 1; at + 1 < run.size(); at += 2)
            image->Image[address++] = static_cast<std::uint8_t>(std::stoul(run.substr(at, 2), nullptr, 16));
    }
    return image;
}

// First address where two images differ, or -1.
int FirstDifference(const MemoryImage& a, const MemoryImage& b)
{
    // Goes over the whole capacity rather than up to ImageEnd, so a byte stored where none belongs
    // is found too.
    for (std::uint32_t i = 0; i < ImageCapacity; ++i)
        if (a.Image[i] != b.Image[i])
            return static_cast<int>(i);
    return -1;
}

// A well-formed record of the given type with its checksum.
std::string Record(int type, int address, const std::string& data)
{
    // The record is put together as raw bytes first, in the order count, address high, address
    // low, type, data. The checksum can then be summed over them before everything is turned into
    // digits.
    std::string body;
    // The count is a single byte, so data may hold at most 255 bytes.
    body += static_cast<char>(data.size());
    body += static_cast<char>(address >> 8);
    body += static_cast<char>(address);
    body += static_cast<char>(type);
    body += data;
    std::uint8_t sum = 0;
    for (char byte : body)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(byte));
    // The two's complement of the sum, so that all bytes of the record add up to 0 modulo 256. For
    // 01 02 03 04 at 0x10 the sum is 04 + 10 + 0A = 1E in hex, and the checksum is E2.
    body += static_cast<char>(-sum);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string record = ":";
    for (char byte : body) {
        // The cast comes before the shift because char may be signed, and a byte from 0x80 up
        // would then give a negative index.
        record += digits[static_cast<std::uint8_t>(byte) >> 4];
        record += digits[static_cast<std::uint8_t>(byte) & 0x0F];
    }
    return record;
}

} // namespace

// HexDigit answers 16 for anything that is not a digit. The rows take the characters just outside
// each range: '/' and ':' around the decimal digits, '@' and 'G' around the capitals, '`' and 'g'
// around the small letters. 0xB0 is '0' with the top bit set, and it must not pass as a digit even
// where char is signed.
TEST_CASE("hex digits")
{
    const std::pair<char, int> rows[] = {
        {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
        {'G', 16}, {'g', 16}, {'/', 16}, {':', 16}, {'@', 16}, {'`', 16}, {' ', 16}, {'\0', 16},
        {static_cast<char>(0xB0), 16},
    };
    for (const auto& [c, value] : rows) {
        // Captured as a number, since '\0' and 0xB0 would not show up readably in a failure
        // report.
        CAPTURE(static_cast<int>(c));
        CHECK(HexDigit(c) == value);
    }
}

// HexByte answers 256, a value no byte can have, when either digit is bad or missing. It moves the
// position on by 2 in every case, even when the position was already past the end of the line:
// from 5 it goes to 7.
TEST_CASE("hex bytes")
{
    struct Row {
        const char* name;
        std::string line;
        std::size_t pos;
        int value;
    };
    const Row rows[] = {
        {"00", "00", 0, 0},
        {"FF", "FF", 0, 255},
        {"ff", "ff", 0, 255},
        {"a5 at 1", ":a5", 1, 0xA5},
        {"1G", "1G", 0, 256},
        {"G1", "G1", 0, 256},
        {"one digit left", ":1", 1, 256},
        {"nothing left", ":", 1, 256},
        {"beyond the end", ":", 5, 256},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        // A copy, because HexByte moves the position it is given and the row's own value is needed
        // for the comparison.
        std::size_t at = row.pos;
        CHECK(HexByte(row.line, at) == row.value);
        CHECK(at == row.pos + 2);
    }
}

// Each row hands one line to ParseHexLine with a given address base, then checks all it may
// change: the result, the base, the image end and the stored bytes. In the rows that fail, the
// base stays as it was, the end stays 0 and nothing is stored.
TEST_CASE("single records")
{
    struct Row {
        const char* name;
        std::string line;
        std::uint32_t baseBefore;
        int result;
        std::uint32_t baseAfter;
        // The address just past the record's last byte, with the base added. A record of count 0
        // at 0x20 therefore gives 0x20, although it stores nothing.
        std::uint32_t imageEnd;
        // In the form ExpectedImage reads; empty when the image must stay erased.
        std::string stored;
    };
    // The rows around 65536 differ by one byte. With base 0xFFF0, four bytes at 0x000C fill 0xFFFC
    // to 0xFFFF and end at exactly 0x10000, which is accepted. At 0x000D they would end at 0x10001
    // and the record is refused. Under the base 0xFFFF0000 the end would overflow 32 bits and come
    // out as 1, so that row shows that a wrapped sum does not let the record in.
    const Row rows[] = {
        {"data", std::string(":0400100001020304E2"), 0u, HexLineGood, 0u, 0x14u, "10=01020304"},
        {"data above a segment base", std::string(":0400100001020304E2"), 0x100u, HexLineGood, 0x100u, 0x114u, "110=01020304"},
        {"end of file", std::string(":00000001FF"), 0u, HexEndOfFile, 0u, 0u, ""},
        // An end record carries no data: nothing but the end.
        {"end of file with count and address", std::string(":0400100100000000EB"), 0u, HexEndOfFile, 0u, 0u, ""},
        {"02 sets value * 16", std::string(":020000020010EC"), 0u, HexLineGood, 0x100u, 0u, ""},
        {"02 F000", std::string(":02000002F0000C"), 0u, HexLineGood, 0xF0000u, 0u, ""},
        {"04 sets value * 65536", std::string(":020000040001F9"), 0u, HexLineGood, 0x10000u, 0u, ""},
        {"04 0000 resets", std::string(":020000040000FA"), 0x10000u, HexLineGood, 0u, 0u, ""},
        {"04 FFFF", std::string(":02000004FFFFFC"), 0u, HexLineGood, 0xFFFF0000u, 0u, ""},
        {"03 ignored", std::string(":0400000300001234B3"), 0x20u, HexLineGood, 0x20u, 0u, ""},
        {"05 ignored", std::string(":0400000500001234B1"), 0x20u, HexLineGood, 0x20u, 0u, ""},
        {"count 0 raises the end", std::string(":00002000E0"), 0u, HexLineGood, 0u, 0x20u, ""},
        {"checksum after data ignored text", std::string(":0100000001FEjunk"), 0u, HexLineGood, 0u, 1u, "0=01"},
        {"empty", std::string(""), 0u, HexErrorNoColon, 0u, 0u, ""},
        {"no colon", std::string("00000001FF"), 0u, HexErrorNoColon, 0u, 0u, ""},
        {"colon alone", std::string(":"), 0u, HexErrorBadDigit, 0u, 0u, ""},
        {"count 1G", std::string(":1G000000"), 0u, HexErrorBadDigit, 0u, 0u, ""},
        {"bad address digit", std::string(":000X0001FF"), 0u, HexErrorBadDigit, 0u, 0u, ""},
        {"bad type digit", std::string(":000000Z1FF"), 0u, HexErrorBadDigit, 0u, 0u, ""},
        {"bad data digit", std::string(":0400000001020G04F2"), 0u, HexErrorBadDigit, 0u, 0u, ""},
        {"bad checksum digit", std::string(":00000001FX"), 0u, HexErrorBadDigit, 0u, 0u, ""},
        {"shorter than its count", std::string(":0400000001"), 0u, HexErrorBadDigit, 0u, 0u, ""},
        {"no checksum", std::string(":0400000001020304"), 0u, HexErrorBadDigit, 0u, 0u, ""},
        {"checksum off by one", std::string(":0400000001020304F3"), 0u, HexErrorChecksum, 0u, 0u, ""},
        {"type 06", std::string(":00000006FA"), 0u, HexErrorRecordType, 0u, 0u, ""},
        {"type FF", std::string(":000000FF01"), 0u, HexErrorRecordType, 0u, 0u, ""},
        // A base other than 0 must keep a record wholly inside the image.
        {"data a base puts at 65536", std::string(":0400000001020304F2"), 0x10000u, HexErrorRecordType, 0x10000u, 0u, ""},
        {"data a base lets run past 65535", std::string(":04000D0001020304E5"), 0xFFF0u, HexErrorRecordType, 0xFFF0u, 0u, ""},
        {"data a base puts just below 65536", std::string(":04000C0001020304E6"), 0xFFF0u, HexLineGood, 0xFFF0u, 0x10000u, "FFFC=01020304"},
        {"count 0 a base puts at 65536", std::string(":00001000F0"), 0xFFF0u, HexErrorRecordType, 0xFFF0u, 0u, ""},
        {"data under the highest linear base", std::string(":02FFFF000102FD"), 0xFFFF0000u, HexErrorRecordType, 0xFFFF0000u, 0u, ""},
        {"base 0: a plain record past the top keeps what fits", std::string(":02FFFF000102FD"), 0u, HexLineGood, 0u, 0x10001u, "FFFF=01"},
        {"04 with one byte", std::string(":0100000400FB"), 0u, HexErrorRecordType, 0u, 0u, ""},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        auto image = ErasedImage();
        // A fresh base and image for each row, so no row depends on what an earlier one left
        // behind.
        HexAddressBase base{row.baseBefore};
        CHECK(ParseHexLine(row.line, *image, base) == row.result);
        CHECK(base.Base == row.baseAfter);
        CHECK(image->ImageEnd == row.imageEnd);
        CHECK(FirstDifference(*image, *ExpectedImage(row.stored)) == -1);
    }
}

// Every file is loaded twice, once as a whole and once byte by byte, and both loads must agree.
// The rows check that the line reported is the one a person would count, blank lines included, and
// that the records before an error keep their effect.
TEST_CASE("whole files, whole and one byte at a time")
{
    struct Row {
        const char* name;
        std::string file;
        int result;
        // Compared only when the load fails. In a row that loads, it merely tells where the end
        // record stands.
        std::uint64_t line;
        std::uint32_t imageEnd;
        std::string stored;
    };
    // The records carry no line end of their own, so each row can add the one it is about.
    const std::string data0 = ":0400000001020304F2"; // 01 02 03 04 at 0
    const std::string data10 = ":0400100001020304E2"; // 01 02 03 04 at 0x10
    const std::string end = ":00000001FF";
    const Row rows[] = {
        // 01 02 03 04 at 0
        // 01 02 03 04 at 0x10
        // Line ends.
        {"CR LF", data0 + "\r\n" + end + "\r\n", HexEndOfFile, 2, 4u, "0=01020304"},
        {"LF alone", data0 + "\n" + end + "\n", HexEndOfFile, 2, 4u, "0=01020304"},
        {"CR alone", data0 + "\r" + end + "\r", HexEndOfFile, 2, 4u, "0=01020304"},
        {"last line without a line end", data0 + "\r\n" + end, HexEndOfFile, 2, 4u, "0=01020304"},
        {"bytes after the end record are not read", data0 + "\r\n" + end + "\r\nthis is no record\r\n:zz", HexEndOfFile, 2, 4u, "0=01020304"},
        {"CR, LF and CR LF mixed count one line each", data0 + "\r" + data0 + "\n" + data0 + "\r\n" + ":00000001FE\r\n", HexErrorChecksum, 4, 4u, "0=01020304"},
        {"LF CR is two line ends", data0 + "\n\r" + ":00000001FE", HexErrorChecksum, 3, 4u, "0=01020304"},
        {"CR CR LF is two line ends", data0 + "\r\r\n" + ":00000001FE", HexErrorChecksum, 3, 4u, "0=01020304"},
        // Missing end record.
        {"empty file", std::string(), HexErrorNoEndRecord, 1, 0u, ""},
        {"blank lines only", std::string("\r\n \t\r\n"), HexErrorNoEndRecord, 3, 0u, ""},
        {"no end record, last line ended", data0 + "\r\n", HexErrorNoEndRecord, 2, 4u, "0=01020304"},
        {"no end record, last line not ended", data0 + "\r\n" + data10, HexErrorNoEndRecord, 3, 0x14u, "0=01020304 10=01020304"},
        {"end record cut short at the end of the file", data0 + "\r\n:000000", HexErrorBadDigit, 2, 4u, "0=01020304"},
        // Blank lines and the characters that are skipped.
        {"blank line is skipped and counted", data0 + "\r\n\r\n" + ":00000001FE\r\n", HexErrorChecksum, 3, 4u, "0=01020304"},
        {"blank line of spaces and tabs", data0 + "\r\n \t \r\n" + end + "\r\n", HexEndOfFile, 3, 4u, "0=01020304"},
        {"blank first line", "\r\n" + data0 + "\r\n" + end, HexEndOfFile, 3, 4u, "0=01020304"},
        {"spaces inside a record", std::string(": 04 0010 00 01 02 03 04 E2\r\n") + end, HexEndOfFile, 2, 0x14u, "10=01020304"},
        {"tabs inside a record", std::string("\t:\t04\t0010\t00\t01\t02\t03\t04\tE2\t\r\n") + end, HexEndOfFile, 2, 0x14u, "10=01020304"},
        {"other bytes below '0' are skipped", std::string(":04-0010-00.01,02/03!04\"E2\r\n") + end, HexEndOfFile, 2, 0x14u, "10=01020304"},
        {"lower-case digits", std::string(":0400000001a2b3c4e2\r\n:00000001ff\r\n"), HexEndOfFile, 2, 4u, "0=01a2b3c4"},
        {"text after the checksum", data0 + " ; first\r\n" + end + " ; last\r\n", HexEndOfFile, 2, 4u, "0=01020304"},
        // Every error number with its line.
        // A UTF-8 byte-order mark at the start, as Windows Notepad saves a file, is no part of line 1.
        {"byte-order mark at the start", std::string("\xEF\xBB\xBF") + data0 + "\r\n" + end, HexEndOfFile, 2, 4u, "0=01020304"},
        {"byte-order mark alone", std::string("\xEF\xBB\xBF"), HexErrorNoEndRecord, 1, 0u, ""},
        {"1: byte-order mark on line 2", data0 + "\r\n\xEF\xBB\xBF" + end, HexErrorNoColon, 2, 4u, "0=01020304"},
        {"1: the start of a mark only", std::string("\xEF\xBB") + end, HexErrorNoColon, 1, 0u, ""},
        {"1: a file that is the start of a mark only", std::string("\xEF"), HexErrorNoColon, 1, 0u, ""},
        {"1: UTF-16's mark", std::string("\xFF\xFE:\0" "0\0"), HexErrorNoColon, 1, 0u, ""},
        {"1: letter before ':' on line 2", data0 + "\r\nx" + end, HexErrorNoColon, 2, 4u, "0=01020304"},
        {"1: no colon at all", std::string("00000001FF\r\n"), HexErrorNoColon, 1, 0u, ""},
        {"2: count 1G", std::string(":1G000000\r\n"), HexErrorBadDigit, 1, 0u, ""},
        {"2: count G1", std::string(":G1000000\r\n"), HexErrorBadDigit, 1, 0u, ""},
        {"2: shorter than its count, after a longer line", data0 + "\r\n:0400100001\r\n" + end, HexErrorBadDigit, 2, 4u, "0=01020304"},
        {"3: wrong checksum on line 3 stores nothing", data0 + "\r\n" + "\r\n" + ":0400100001020304E3\r\n" + end, HexErrorChecksum, 3, 4u, "0=01020304"},
        {"4: type 06 on line 2", data0 + "\r\n:00000006FA\r\n" + end, HexErrorRecordType, 2, 4u, "0=01020304"},
        {"4: address record of the wrong length", std::string(":0100000400FB\r\n") + end, HexErrorRecordType, 1, 0u, ""},
        // Record types.
        {"type 04 value 0 loads", ":020000040000FA\r\n" + data0 + "\r\n" + end, HexEndOfFile, 3, 4u, "0=01020304"},
        {"type 02 moves following data", ":020000020010EC\r\n" + data0 + "\r\n" + end, HexEndOfFile, 3, 0x104u, "100=01020304"},
        {"type 02 then back to 0", ":020000020010EC\r\n" + data0 + "\r\n:020000020000FC\r\n" + data10 + "\r\n" + end, HexEndOfFile, 5, 0x104u, "100=01020304 10=01020304"},
        {"type 04 base 0x0800: data at 0 refused on its line", ":020000040800F2\r\n" + data0 + "\r\n" + end, HexErrorRecordType, 2, 0u, ""},
        {"type 02 base 0x1000: data at 0 refused on its line", ":020000021000EC\r\n" + data0 + "\r\n" + end, HexErrorRecordType, 2, 0u, ""},
        {"type 04 up after data below: the data before stay", data0 + "\r\n:020000040001F9\r\n\r\n" + data10 + "\r\n" + end, HexErrorRecordType, 4, 4u, "0=01020304"},
        {"type 04 up with no data above, then back down", ":020000040001F9\r\n:020000040000FA\r\n" + data10 + "\r\n" + end, HexEndOfFile, 4, 0x14u, "10=01020304"},
        {"highest linear base: refused, nothing wraps to address 0", std::string(":02000004FFFFFC\n:02FFFF000102FD\n") + end, HexErrorRecordType, 2, 0u, ""},
        {"type 04 base 0: a record past the top keeps what fits", ":020000040000FA\r\n:02FFFF000102FD\r\n" + end, HexEndOfFile, 3, 0x10001u, "FFFF=01"},
        {"types 03 and 05 are ignored", data0 + "\r\n:0400000300001234B3\r\n:0400000500001234B1\r\n" + end, HexEndOfFile, 4, 4u, "0=01020304"},
        {"end record with count and address", data0 + "\r\n:0400100100000000EB\r\n", HexEndOfFile, 2, 4u, "0=01020304"},
        {"data record of count 0", std::string(":00002000E0\r\n") + end, HexEndOfFile, 2, 0x20u, ""},
        // Order and overlap.
        {"records out of order", data10 + "\r\n" + data0 + "\r\n" + end, HexEndOfFile, 3, 0x14u, "0=01020304 10=01020304"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        auto image = ErasedImage();
        const HexLoadResult loaded = LoadHexFile(ByteSpan(row.file), *image);
        CHECK(loaded.Result == row.result);
        // Reaching the end record is the one result that counts as success.
        CHECK(loaded.ok() == (row.result == HexEndOfFile));
        if (!loaded.ok())
            CHECK(loaded.Line == row.line);
        CHECK(image->ImageEnd == row.imageEnd);
        // Compared for failed loads as well: what good records stored before the error must still
        // be there.
        CHECK(FirstDifference(*image, *ExpectedImage(row.stored)) == -1);

        // The same file taken one byte at a time, so that every place a piece can
        // end (between CR and LF among them) is one: the same outcome. A load that
        // has ended takes nothing more.
        auto byBytes = ErasedImage();
        // The loader writes into an image of its own, so its bytes can be compared with those of
        // the whole load.
        HexLoader loader(*byBytes);
        std::size_t taken = 0;
        // Take answers false once the load has ended, by the end record or by an error, so the
        // loop can stop short of the file's end.
        while (taken < row.file.size() && loader.Take(ByteSpan(row.file.substr(taken, 1))))
            ++taken;
        // The bytes offered here are a valid record with 0xAA for 0xFFF0, followed by an end
        // record. Had the loader taken them after its end, the byte and the raised image end would
        // show up in the checks below.
        if (taken < row.file.size())
            CHECK_FALSE(loader.Take(ByteSpan(std::string(":01FFF000AA66\n:00000001FF\n"))));
        const HexLoadResult pieces = loader.Finish();
        CHECK(pieces.Result == loaded.Result);
        // Compared for successful loads too, where the row's own line number is not checked.
        CHECK(pieces.Line == loaded.Line);
        CHECK(byBytes->ImageEnd == row.imageEnd);
        // The whole load has already been compared with the expected image, so agreeing with it is
        // enough.
        CHECK(FirstDifference(*byBytes, *image) == -1);
    }
}

// The result holds the error number first and the line second, and the message prints them in that
// order. In the loaded text the first line is good, the second is empty but counted, and the third
// has the bad digit.
TEST_CASE("the error message")
{
    CHECK((HexLoadResult{3, 2}).Message() == "Ошибка 3 в строке 2!");
    auto image = ErasedImage();
    const HexLoadResult loaded = LoadHexString(":0400000001020304F2\n\n:1G\n", *image);
    CHECK(loaded.Message() == "Ошибка 2 в строке 3!");
}

// Beside the error number, what it means and what was found at that line.
TEST_CASE("what an error was found to be")
{
    struct Row {
        std::string file;
        std::string message;
        std::string english;
        std::string russian;
    };
    // Ends with a line end here, so a row can append it directly after its own last line.
    const std::string end = ":00000001FF\r\n";
    const Row rows[] = {
        {"", "Ошибка 1 в строке 1!", "the file ends without the end-of-file record :00000001FF",
         "Файл кончился без записи конца файла :00000001FF."},
        {":0400000001020304F2\r\n", "Ошибка 1 в строке 2!", "the file ends without the end-of-file record :00000001FF",
         "Файл кончился без записи конца файла :00000001FF."},
        {"x" + end, "Ошибка 1 в строке 1!", "the line starts with 'x', not ':'", "Строка начинается не с «:», а с «x»."},
        {"\xFF\xFE:", "Ошибка 1 в строке 1!", "the line starts with byte 0xFF, not ':': saved as UTF-16? Save it as ANSI or UTF-8",
         "Строка начинается не с «:», а с байта 0xFF: файл сохранён в UTF-16? Сохраните его как ANSI или UTF-8."},
        {":1G000000\r\n", "Ошибка 2 в строке 1!", "'G' at character 3 of the record, where a hex digit (0-9, A-F) is due",
         "«G» на месте 3-го знака записи, где нужна шестнадцатеричная цифра (0–9, A–F)."},
        {":04000000010203\r\n", "Ошибка 2 в строке 1!",
         "the record is shorter than its count says: a hex digit is due at character 16",
         "Запись короче, чем говорит её длина: на месте 16-го знака нужна шестнадцатеричная цифра."},
        {":0400000001020304F3\r\n", "Ошибка 3 в строке 1!", "checksum 0xF3, the record's bytes need 0xF2",
         "Контрольная сумма записи 0xF3, а по её байтам нужна 0xF2."},
        {":00000006FA\r\n", "Ошибка 4 в строке 1!",
         "record type 06 is not understood (00 data, 01 end of file, 02 and 04 address base, 03 and 05 start address)",
         "Тип записи 06 не поддерживается: понимаются 00 (данные), 01 (конец файла), 02 и 04 (база адреса), 03 и 05 "
         "(адрес запуска)."},
        {":0100000400FB\r\n", "Ошибка 4 в строке 1!", "a type 04 record carries 2 data bytes, this one 1",
         "Запись типа 04 несёт 2 байта данных, а эта — 1."},
        // Data above 64 KiB: the line is the data record's, and the record
        // whose base put them there is named too.
        {":0400000001020304F2\r\n:020000040001F9\r\n\r\n:0400100001020304E2\r\n" + end, "Ошибка 4 в строке 4!",
         "data at 0x10010-0x10013, above the 64 KiB a chip holds: the address base 0x10000 comes from line 2",
         "Данные записи легли бы по адресу 0x10010–0x10013, выше 64 КиБ, что вмещает микросхема: базу адреса 0x10000 "
         "задала запись в строке 2."},
    };
    for (const Row& row : rows) {
        // These rows have no name, so the file's text identifies the one that failed.
        CAPTURE(row.file);
        auto image = ErasedImage();
        const HexLoadResult loaded = LoadHexString(row.file, *image);
        // The short message and both explanations come from the same result, so number, line and
        // cause have to fit together.
        CHECK(loaded.Message() == row.message);
        CHECK(loaded.ExplanationInEnglish() == row.english);
        CHECK(loaded.Explanation() == row.russian);
    }
}

// A record that reaches past the top of the image is named by its line.
TEST_CASE("the line of the highest record")
{
    auto image = ErasedImage();
    const HexLoadResult loaded = LoadHexString(
        ":0400100001020304E2\r\n:10FFF800A0A1A2A3A4A5A6A7A8A9AAABACADAEAF81\r\n:0400000001020304F2\r\n:00000001FF\r\n",
        *image);
    CHECK(loaded.ok());
    CHECK(loaded.HighestLine == 2u);
}

TEST_CASE("a failed record changes nothing")
{
    // A bad checksum, a bad digit at the end and a bad type each leave the image
    // and its end as the records before them made them.
    for (const std::string bad : {":04001000AABBCCDDFF", ":04001000AABBCCDDF", ":04001006AABBCCDDE8"}) {
        CAPTURE(bad);
        auto image = ErasedImage();
        const HexLoadResult loaded = LoadHexString(":0100000001FE\r\n" + bad + "\r\n:00000001FF\r\n", *image);
        CHECK_FALSE(loaded.ok());
        CHECK(loaded.Line == 2u);
        CHECK(image->ImageEnd == 1u);
        CHECK(FirstDifference(*image, *ExpectedImage("0=01")) == -1);
    }
}

TEST_CASE("a record across the top of the image")
{
    // 16 bytes at 0xFFF8: 8 stored up to 0xFFFF, 8 dropped, end 8 past the image.
    auto image = ErasedImage();
    const HexLoadResult loaded =
        LoadHexString(":10FFF800A0A1A2A3A4A5A6A7A8A9AAABACADAEAF81\r\n:00000001FF\r\n", *image);
    CHECK(loaded.ok());
    // The end is not cut down to the capacity. The load succeeds all the same, so an end above the
    // capacity is what tells that bytes were dropped.
    CHECK(image->ImageEnd == ImageCapacity + 8);
    CHECK(FirstDifference(*image, *ExpectedImage("FFF8=A0A1A2A3A4A5A6A7")) == -1);

    // Two bytes at 0xFFFF: the first stored.
    image = ErasedImage();
    CHECK(LoadHexString(":02FFFF000102FD\n:00000001FF\n", *image).ok());
    // The smallest possible overrun: the end is 0xFFFF + 2 = 0x10001, one past the capacity.
    CHECK(image->ImageEnd == ImageCapacity + 1);
    CHECK(FirstDifference(*image, *ExpectedImage("FFFF=01")) == -1);
}

TEST_CASE("the longest record")
{
    // 255 data bytes in one record parse whole.
    std::string data;
    // 255 is the largest count one byte can state. The values run from 0 to 254 without repeating,
    // so a lost or shifted byte changes the comparison.
    for (int i = 0; i < 255; ++i)
        data += static_cast<char>(i);
    auto image = ErasedImage();
    // The line is 521 characters long: the colon and two digits for each of 4 + 255 + 1 bytes.
    const HexLoadResult loaded = LoadHexString(Record(0, 0x100, data) + "\r\n:00000001FF\r\n", *image);
    CHECK(loaded.ok());
    CHECK(image->ImageEnd == 0x100u + 255u);
    CHECK(ImageSlice(*image, 0x100, 255) == data);
    // The address right after the data, 0x1FF, must still be erased: the checksum is not stored as
    // data.
    CHECK(image->Image[0x100 + 255] == 0xFF);

    // The same record one data digit short: error 2.
    std::string shortRecord = Record(0, 0x100, data);
    // Index 9 is the first data digit, after the colon, two digits of count, four of address and
    // two of type. All later digits move up by one and are still valid digits, so the reader runs
    // out only at the second digit of the checksum. That makes it error 2 and not a wrong
    // checksum.
    shortRecord.erase(9, 1);
    image = ErasedImage();
    CHECK(LoadHexString(shortRecord + "\r\n:00000001FF\r\n", *image).Result == HexErrorBadDigit);
}

TEST_CASE("a long line after the checksum")
{
    // Characters after the checksum are ignored however many there are.
    auto image = ErasedImage();
    // 'Z' is neither a hex digit nor one of the skipped characters below '0', so these 5000 would
    // be an error anywhere before the checksum.
    const std::string line = ":0100000001FE" + std::string(5000, 'Z');
    CHECK(LoadHexString(line + "\n:00000001FF\n", *image).ok());
    CHECK(image->ImageEnd == 1u);
    CHECK(image->Image[0] == 0x01);
}

TEST_CASE("line numbers past 16 bits")
{
    // 70000 good lines and a bad one.
    std::string file;
    // Every line writes the same byte to address 0, so only the line count grows.
    for (int i = 0; i < 70000; ++i)
        file += ":0100000001FE\n";
    file += ":0100000001FF\n";
    auto image = ErasedImage();
    const HexLoadResult loaded = LoadHexString(file, *image);
    CHECK(loaded.Result == HexErrorChecksum);
    // A counter of 16 bits would have wrapped round and given 70001 - 65536 = 4465.
    CHECK(loaded.Line == 70001u);
}

TEST_CASE("line numbers past 32 bits signed")
{
    // 2^31 + 2^16 empty lines (LF alone) come in pieces, as from a file of that
    // size, then a bad line.
    const std::string piece(65536, '\n');
    // One piece of 64 KiB is handed over again and again, so the test never holds the 2 GiB of
    // text in memory.
    auto image = ErasedImage();
    HexLoader loader(*image);
    bool tookAll = true;
    // 32769 pieces of 65536 line ends make 2147549184 empty lines. Take stands to the left of &&
    // so that it is called for every piece, even after one has been refused.
    for (int i = 0; i < 32769; ++i)
        tookAll = loader.Take(ByteSpan(piece)) && tookAll;
    CHECK(tookAll);
    // The bad line is the next one, 2147549185. It ends the load, and Take says so by answering
    // false.
    CHECK_FALSE(loader.Take(ByteSpan(std::string("x\n"))));
    const HexLoadResult loaded = loader.Finish();
    CHECK(loaded.Result == HexErrorNoColon);
    CHECK(loaded.Line == 2147549185u);
    // The number must also be printed as unsigned; read as a signed 32-bit value it would come out
    // negative.
    CHECK(loaded.Message() == "Ошибка 1 в строке 2147549185!");
}
