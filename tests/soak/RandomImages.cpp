/*
 * Builds random image files together with the memory image that loading each one must give. For
 * Intel HEX, the length is cut into pieces, and one loop both writes each piece as a record and
 * mirrors it into the expected image, so the two must change together. Plain binary files take
 * their expectation from BinaryLoad. The choices are drawn from the caller's SoakRandom, so adding
 * or reordering a draw changes what the same seed produces from there on.
 */
#include "RandomImages.h"

#include "HexText.h"

#include <algorithm>
#include <array>

namespace vetlis::soak {

namespace {

constexpr std::uint32_t SegmentSpan = 0x10000;
constexpr std::uint32_t LongestFile = 70000;

struct DataPiece {
    std::uint32_t Address;
    std::vector<std::uint8_t> Bytes;
};

// The pieces come out in ascending order and never overlap; only a scattered list has gaps. A
// length of 0 gives an empty list.
std::vector<DataPiece> RandomPieces(SoakRandom& random, std::uint32_t length, bool scattered)
{
    std::vector<DataPiece> pieces;
    std::uint32_t address = 0;
    while (address < length) {
        if (scattered && random.Chance(30))
            address += static_cast<std::uint32_t>(random.Between(1, 40));
        // The gap may have jumped past the end: at length 100, address 95 plus 10 is 105, and the
        // unsigned length - address below would wrap to a huge count.
        if (address >= length)
            break;
        // A record never crosses a 64 KiB boundary: its address has 16 bits.
        const std::uint32_t wanted = scattered ? static_cast<std::uint32_t>(random.Between(1, 48)) : 16;
        // At address 0xFFF8 a wanted 48 is cut to 8, and the next piece starts at 0x10000.
        const std::uint32_t count =
            std::min({wanted, length - address, SegmentSpan - address % SegmentSpan});
        pieces.push_back({address, random.Bytes(count)});
        address += count;
    }
    return pieces;
}

void Shuffle(SoakRandom& random, std::vector<DataPiece>& pieces)
{
    for (std::size_t i = pieces.size(); i > 1; --i)
        std::swap(pieces[i - 1], pieces[static_cast<std::size_t>(random.Below(static_cast<int>(i)))]);
}

} // namespace

std::uint32_t RandomImageLength(SoakRandom& random, std::uint32_t chipSize)
{
    const int chip = static_cast<int>(chipSize);
    // The weights add up to 100 and their positions match the case numbers below, so 45 draws in
    // 100 give a length from 1 up to the chip size.
    static constexpr std::array<int, 6> Weights{4, 14, 45, 8, 22, 7};
    switch (random.Weighted(Weights)) {
    case 0: return 0;
    case 1: return static_cast<std::uint32_t>(random.Between(1, 40));
    case 2: return static_cast<std::uint32_t>(random.Between(1, chip));
    case 3: return chipSize;
    // For a 256-byte chip this gives 257 to 576.
    case 4: return static_cast<std::uint32_t>(random.Between(chip + 1, 2 * chip + 64));
    default: return static_cast<std::uint32_t>(random.Between(ImageCapacity - 100, LongestFile));
    }
}

ImageFile RandomBinaryImage(SoakRandom& random, std::uint32_t length)
{
    const std::vector<std::uint8_t> bytes = random.Bytes(length);
    QByteArray contents(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // The expectation is computed before contents is moved into the result.
    ExpectedImage loaded = BinaryLoad(contents);
    return {std::move(contents), std::move(loaded)};
}

ImageFile RandomHexImage(SoakRandom& random, std::uint32_t length)
{
    HexText hex(random.Chance(25), random.Chance(30));
    const bool scattered = random.Chance(50);
    const bool bySegments = random.Chance(50);
    std::vector<DataPiece> pieces = RandomPieces(random, length, scattered);
    // Below one segment span upper stays 0, so a shuffled file never has to switch address
    // records, and pieces that do not overlap give the same image in any order.
    if (scattered && length <= SegmentSpan && random.Chance(50))
        Shuffle(random, pieces);

    if (random.Chance(15))
        hex.AddressRecord(HexText::ExtendedLinear, 0);
    ExpectedImage loaded;
    std::uint32_t upper = 0;
    for (const DataPiece& piece : pieces) {
        const std::uint32_t pieceUpper = piece.Address / SegmentSpan;
        if (pieceUpper != upper) {
            upper = pieceUpper;
            if (bySegments)
                hex.AddressRecord(HexText::ExtendedSegment, static_cast<std::uint16_t>(upper * (SegmentSpan / 16)));
            else
                hex.AddressRecord(HexText::ExtendedLinear, static_cast<std::uint16_t>(upper));
        }
        // Data that an address record puts above the image fail the load on
        // the first such record's line; the records before it stay loaded.
        if (piece.Address >= ImageCapacity && loaded.Error.isEmpty())
            loaded.Error = QStringLiteral("Ошибка 4 в строке %1!").arg(hex.Lines() + 1);
        // Written after the error text is made, because Lines() + 1 there must still mean this
        // record's line.
        hex.Record(HexText::Data, static_cast<std::uint16_t>(piece.Address % SegmentSpan), piece.Bytes);
        // Pieces after the failing one still go into the file but no longer into the expected
        // image.
        if (!loaded.Error.isEmpty())
            continue;
        std::copy(piece.Bytes.begin(), piece.Bytes.end(), loaded.Bytes.begin() + piece.Address);
        // The maximum matters for shuffled pieces: 0x40 to 0x50 followed by 0x00 to 0x10 must
        // leave the end at 0x50.
        loaded.End = std::max<std::uint32_t>(loaded.End, piece.Address + static_cast<std::uint32_t>(piece.Bytes.size()));
    }
    if (random.Chance(10)) {
        const std::uint8_t start[] = {0x00, 0x00, 0x01, 0x00};
        hex.Record(HexText::StartLinear, 0, start);
    }
    return {hex.Finish(), std::move(loaded)};
}

ExpectedImage BinaryLoad(const QByteArray& contents)
{
    ExpectedImage loaded;
    // A file longer than the image is cut without an error; a shorter one leaves 0xFF after its
    // last byte.
    loaded.End = static_cast<std::uint32_t>(std::min<qsizetype>(contents.size(), ImageCapacity));
    std::copy_n(reinterpret_cast<const std::uint8_t*>(contents.constData()), loaded.End, loaded.Bytes.begin());
    return loaded;
}

} // namespace vetlis::soak
