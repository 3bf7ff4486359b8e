#pragma once

#include "MemoryImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vetlis {

// Results of ParseHexLine.
constexpr int HexLineGood = 0;
constexpr int HexErrorNoColon = 1;
constexpr int HexErrorBadDigit = 2;
constexpr int HexErrorChecksum = 3;
constexpr int HexErrorRecordType = 4;
constexpr int HexEndOfFile = 16;

// The error a load reports when the bytes run out before an end-of-file record
// (an empty file included). It names the line after the last one, where the end
// record was due and no record is: the same number as a line without its ':'.
constexpr int HexErrorNoEndRecord = HexErrorNoColon;

// The longest record: ':' + count, address, type (8 digits) + 255 data bytes
// (510 digits) + checksum (2 digits). Characters of a line beyond it are never read.
constexpr std::size_t HexMaxRecordChars = 1 + 8 + 2 * 255 + 2;

// 0..15 for a hex digit of either case, 16 for anything else.
int HexDigit(char c);

// Two digits from line at pos (pos advances by two): 0..255, or 256 when a digit
// is missing (the line ends) or not a hex digit.
int HexByte(std::string_view line, std::size_t& pos);

// The address base set by type 02 / 04 records; data records add it to their own address.
struct HexAddressBase {
    std::uint32_t Base = 0;
    std::uint64_t Line = 0;   // the line of the record that set it, once a loader has counted it
};

// What was found in a record that failed, for a person to act on: said beside
// the error number, whose text stays as it is.
struct HexProblem {
    // 1: the line's first character. 2: the character found where a hex digit
    // was due, 0 when the line ended there instead.
    char Found = 0;
    std::size_t Position = 0;          // 2: that character's place in the record, from 1
    std::uint8_t Checksum = 0;         // 3: the record's checksum...
    std::uint8_t Expected = 0;         //    ...and the one its bytes need
    int Type = -1;                     // 4: the record's type...
    int Count = 0;                     //    ...and its count
    // 4, a data record that an address base puts at 64 KiB or above: where its
    // bytes would lie, and the base with the line of the record that set it.
    std::uint64_t DataStart = 0;
    std::uint64_t DataEnd = 0;
    std::uint32_t Base = 0;
    std::uint64_t BaseLine = 0;
    // 1, at the line after the last: the bytes ran out before an end-of-file record.
    bool EndMissing = false;
};

// Checks one record (the significant characters of one line, from the ':') and
// applies it to the image. Returns one of the results above:
//   00 data: stored at Base + address; ImageEnd rises to Base + address + count
//      (a count of 0 included). With Base 0 a record is a plain 16-bit one and
//      its bytes at 65536 and above are dropped. With any other Base the record
//      must lie wholly below 65536, else error 4: data a base moves out of the
//      image is refused, never lost without a word.
//   01 end of file: HexEndOfFile.
//   02 extended segment address: Base = value * 16.  04 extended linear
//      address: Base = value * 65536. Both need a count of 2, else error 4.
//   03, 05 start addresses: accepted, nothing changes.
//   anything else: error 4.
// Only data records touch Image and ImageEnd; a record that fails changes nothing.
// problem, when given, is filled with what was found in a record that fails.
int ParseHexLine(std::string_view line, MemoryImage& image, HexAddressBase& base, HexProblem* problem = nullptr);

struct HexLoadResult {
    int Result = HexEndOfFile;   // HexEndOfFile on success, else the error number
    std::uint64_t Line = 0;      // line of the error, counted as an editor counts;
                                 // 64 bits: no file is long enough to wrap it
    HexProblem Problem{};        // what was found there
    // On success: the line of the record whose data reach highest (ImageEnd), 0
    // for a file without data.
    std::uint64_t HighestLine = 0;
    bool ok() const { return Result == HexEndOfFile; }
    // "Ошибка %d в строке %d!"
    std::string Message() const;
    // What the error number means and what was found at that line, for the
    // line under the message: in the window's words (Russian) and in
    // vetlis-cli's (English).
    std::string Explanation() const;
    std::string ExplanationInEnglish() const;
};

// Reads an Intel HEX file as its bytes come, in pieces of any size, so that a
// file is never held whole: memory stays the same whatever its size.
// CR, LF and CR LF each end a line (also when a piece ends between the CR and
// the LF); a last line without a line end is parsed by Finish(). A UTF-8
// byte-order mark at the very start of the file (as Windows Notepad saves one)
// is no part of the first line. Bytes below '0'
// other than line ends (spaces, tabs, ...) are skipped; a line with nothing else
// is blank: it is counted and skipped. The load ends at the first end-of-file
// record (success) or the first bad record (its error and line).
class HexLoader {
public:
    // image is already filled by FillForLoad().
    explicit HexLoader(MemoryImage& image) : image_(image) {}

    // Takes the next piece of the file. False once the load has ended: the rest
    // of the file is not needed.
    bool Take(std::span<const std::uint8_t> piece);

    // The outcome once the file has ended (or the load did earlier).
    HexLoadResult Finish();

private:
    int EndLine();
    bool TakeByte(std::uint8_t b);

    MemoryImage& image_;
    HexAddressBase base_;
    // The significant characters of the line being read. Characters beyond the
    // longest possible record come after any checksum and are never looked at.
    std::array<char, HexMaxRecordChars> line_{};
    std::size_t length_ = 0;     // 0 for a blank line so far
    std::uint64_t lineNumber_ = 1;
    std::uint64_t highestLine_ = 0;
    HexProblem problem_;
    bool afterCr_ = false;       // the last byte taken was a CR: an LF now ends nothing
    // How many bytes of a byte-order mark the file has begun with; past the
    // start (or once the mark is whole) the bytes are the file's own.
    std::size_t markTaken_ = 0;
    bool atStart_ = true;
    std::optional<HexLoadResult> ended_;
};

// Loads a whole Intel HEX file held in memory, as HexLoader reads it.
HexLoadResult LoadHexFile(std::span<const std::uint8_t> bytes, MemoryImage& image);

} // namespace vetlis
