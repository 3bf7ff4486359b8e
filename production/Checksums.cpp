/*
 * Computes the four checksum kinds over a byte range and maps each kind to its stored length and
 * its name. The length and both name lookups read one table, so a new kind needs a row there as
 * well as a case in Checksum.
 */
#include "Checksums.h"

#include "image/Crc32.h"

namespace vetlis {

namespace {

std::uint16_t Crc16CcittFalse(const std::uint8_t* data, std::size_t n)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        // Each byte enters at the top of the register; eight shifts then push it out, and the
        // polynomial is applied whenever a set bit leaves.
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

constexpr struct {
    ChecksumKind Kind;
    const char* Name;
    int Length;
} Kinds[] = {
    {ChecksumKind::Sum8, "sum8", 1},
    {ChecksumKind::Xor8, "xor8", 1},
    {ChecksumKind::Crc16, "crc16", 2},
    {ChecksumKind::Crc32, "crc32", 4},
};

} // namespace

std::uint32_t Checksum(ChecksumKind kind, const std::uint8_t* data, std::size_t n)
{
    switch (kind) {
    case ChecksumKind::Sum8: {
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum = static_cast<std::uint8_t>(sum + data[i]);
        // Bytes 01 and 02 sum to 03 and give FD, which brings the total back to zero.
        return static_cast<std::uint8_t>(-sum);
    }
    case ChecksumKind::Xor8: {
        std::uint8_t x = 0;
        for (std::size_t i = 0; i < n; ++i)
            x ^= data[i];
        return x;
    }
    case ChecksumKind::Crc16: return Crc16CcittFalse(data, n);
    case ChecksumKind::Crc32: return Crc32(data, n);
    }
    return 0;
}

int ChecksumLength(ChecksumKind kind)
{
    for (const auto& k : Kinds)
        if (k.Kind == kind)
            return k.Length;
    return 0;
}

QString ChecksumName(ChecksumKind kind)
{
    for (const auto& k : Kinds)
        if (k.Kind == kind)
            return QLatin1String(k.Name);
    return {};
}

std::optional<ChecksumKind> ChecksumNamed(const QString& name)
{
    for (const auto& k : Kinds)
        if (name == QLatin1String(k.Name))
            return k.Kind;
    return std::nullopt;
}

} // namespace vetlis
