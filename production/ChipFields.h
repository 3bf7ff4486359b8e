#pragma once

#include "Checksums.h"
#include "RecordList.h"

#include "image/MemoryImage.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vetlis {

enum class NumberEncoding {
    LittleEndian,   // binary, least significant byte first
    BigEndian,      // binary, most significant byte first
    Decimal,        // ASCII digits, zero-padded to the length
    Hex,            // ASCII hex digits, upper case, zero-padded to the length
};

// A number written into every chip: Length bytes at Address. The first chip
// gets Start, each next one Step more, never past Last.
struct NumberField {
    std::uint32_t Address = 0;
    int Length = 0;
    NumberEncoding Encoding = NumberEncoding::LittleEndian;
    std::uint64_t Start = 0;
    std::uint64_t Step = 1;
    std::optional<std::uint64_t> Last;

    std::uint32_t End() const { return Address + static_cast<std::uint32_t>(Length); }
    // The largest number the bytes hold; for a full 64-bit field one short of
    // all ones, so that the number after it can still be stored.
    std::uint64_t Capacity() const;
    std::uint64_t Largest() const { return Last ? std::min(*Last, Capacity()) : Capacity(); }
};

// The Kth chip of the number space gets the list's Kth record.
struct ListField {
    std::uint32_t Address = 0;
    std::shared_ptr<const RecordList> List;

    std::uint32_t End() const { return Address + static_cast<std::uint32_t>(List ? List->RecordLength() : 0); }
};

// Calculated once every other field is in place: over From..To (inclusive),
// written at Address.
struct ChecksumField {
    std::uint32_t Address = 0;
    ChecksumKind Kind = ChecksumKind::Sum8;
    std::uint32_t From = 0;
    std::uint32_t To = 0;
    bool BigEndian = false;

    std::uint32_t End() const { return Address + static_cast<std::uint32_t>(ChecksumLength(Kind)); }
};

// Everything a production line writes into a chip beside the image, and the
// number space that counts the chips. The number space is the first number
// field's (its Start, Step and Last); with records alone it counts from 1 by
// BareStep. Every other number field moves by its own step as the chips go.
struct ChipFields {
    std::vector<NumberField> Numbers;
    std::optional<ListField> Records;
    std::vector<ChecksumField> Checksums;
    std::uint64_t BareStep = 1;
    std::optional<std::uint64_t> BareLast;

    // Whether the chips get numbers at all (and the records keep them).
    bool Numbered() const { return !Numbers.empty() || Records; }
    // Whether a number means a place in the space (the other fields and the
    // list follow it), not just a value written.
    bool NumbersArePlaces() const { return Numbers.size() > 1 || Records; }
    std::uint64_t First() const;
    std::uint64_t Step() const;
    // The last number the space gives; below First when it gives none.
    std::uint64_t Largest() const;
    // What ends the number space, for the message that stops the line: "the
    // list keys.txt is used up (500 records)", "LAST 1200 of --serial ... is
    // reached", "--serial ... is full (4 bytes)".
    QString UsedUpReason() const;
    // How many numbers are left from next on.
    std::uint64_t LeftFrom(std::uint64_t next) const;
    // Which chip of the space a number is (0 for First); nothing when the space never gives it.
    std::optional<std::uint64_t> PlaceOf(std::uint64_t number) const;
    // Whether the fields can be written for number.
    bool Gives(std::uint64_t number) const;

    // One past the last address any field writes.
    std::uint32_t End() const;
    bool Covers(std::uint32_t address) const;

    // Writes every field for number, the checksums last, and makes sure the
    // written range reaches the last field's end. number must be one Gives takes.
    void Patch(MemoryImage& image, std::uint64_t number) const;
    // The number a chip written by Patch carries; nothing when it carries none
    // of this space's.
    std::optional<std::uint64_t> NumberIn(const MemoryImage& image) const;
    // The bytes of every field as patched, for the records: "0010=7b000000 003f=5c".
    QString BytesText(const MemoryImage& patched) const;
    // What stations sharing a number space must agree on: where and how each
    // field is written (not START, LAST or the list's contents, which the
    // number space and the list's identity keep).
    QString LayoutText() const;
};

// Why the fields cannot go into a chip of chipSize bytes: two fields that
// overlap, a field or a checksum's range past the chip's end, a checksum
// over a range holding itself; both fields named. Empty when they fit.
QString FieldLayoutProblem(const ChipFields& fields, std::uint32_t chipSize);

// The command line's and the settings' spellings; the reason when malformed.
// "ADDR:LEN:START[:le|be|dec|hex]"
std::optional<NumberField> ParseNumberField(const QString& text, QString& error);
// "ADDR:KIND:FROM-TO[:le|be]"
std::optional<ChecksumField> ParseChecksumField(const QString& text, QString& error);
// "ADDR:FILE": the address, and the file's name as given.
std::optional<std::pair<std::uint32_t, QString>> ParseRecordsField(const QString& text, QString& error);
// A number field as ParseNumberField reads it back, and a checksum field likewise.
QString NumberFieldText(const NumberField& field);
QString ChecksumFieldText(const ChecksumField& field);
QString EncodingName(NumberEncoding encoding);
// The most bytes a number field of the encoding takes: 8 binary, 20 decimal digits, 16 hex digits.
int LongestNumberField(NumberEncoding encoding);

} // namespace vetlis
