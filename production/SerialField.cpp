/*
 * Parses the text form of a serial number field, then writes a number into an image at that field,
 * reads it back, and compares two images around it. ParseSerialField sets the limits the other
 * functions rely on, such as a length of 1 to 8 bytes. PatchSerial and SerialIn use the same shift
 * for each byte, so the byte order must change in both together.
 */
#include "SerialField.h"

#include <QStringList>

#include <algorithm>

namespace vetlis {

namespace {

std::optional<std::uint64_t> ParseNumber(const QString& text)
{
    bool ok = false;
    const std::uint64_t value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        ? text.mid(2).toULongLong(&ok, 16)
        : text.toULongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<SerialField> ParseSerialField(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3 || parts.size() > 4)
        return std::nullopt;
    if (parts.size() == 4 && parts[3] != QLatin1String("be"))
        return std::nullopt;
    const auto address = ParseNumber(parts[0]);
    const auto length = ParseNumber(parts[1]);
    const auto start = ParseNumber(parts[2]);
    // Checked on the 64-bit values, before the casts below could cut off high bits.
    if (!address || !length || !start || *length < 1 || *length > 8 || *address >= ImageCapacity)
        return std::nullopt;
    SerialField field;
    field.Address = static_cast<std::uint32_t>(*address);
    field.Length = static_cast<int>(*length);
    field.Start = *start;
    field.BigEndian = parts.size() == 4;
    // Largest() depends on Length, so that is set first: one byte takes up to 255, and
    // "0x10:1:256" is refused.
    if (field.Start > field.Largest())
        return std::nullopt;
    return field;
}

void PatchSerial(MemoryImage& image, const SerialField& field, std::uint64_t number)
{
    for (int i = 0; i < field.Length; ++i) {
        // 0x1234 in two bytes is stored as 34 12, or as 12 34 with BigEndian.
        const int shift = 8 * (field.BigEndian ? field.Length - 1 - i : i);
        image.Image[field.Address + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(number >> shift);
    }
    image.ImageEnd = std::max(image.ImageEnd, field.End());
}

std::uint64_t SerialIn(const MemoryImage& image, const SerialField& field)
{
    std::uint64_t number = 0;
    for (int i = 0; i < field.Length; ++i) {
        const int shift = 8 * (field.BigEndian ? field.Length - 1 - i : i);
        // Widened before the shift, which reaches 56 for eight bytes.
        number |= std::uint64_t{image.Image[field.Address + static_cast<std::uint32_t>(i)]} << shift;
    }
    return number;
}

bool HoldsImageBesideField(const MemoryImage& written, const MemoryImage& image, const SerialField& field)
{
    const std::uint32_t end = std::max(image.ImageEnd, field.End());
    if (written.ImageEnd < end)
        return false;
    for (std::uint32_t address = 0; address < end; ++address)
        if ((address < field.Address || address >= field.End()) && written.Image[address] != image.Image[address])
            return false;
    return true;
}

} // namespace vetlis
