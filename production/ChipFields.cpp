/*
 * Places serial numbers, list records and checksums into a chip's memory image, and does the
 * arithmetic of the number space that counts the chips. The parsers turn option text into fields,
 * and FieldLayoutProblem checks them against each other and the chip's size; Patch does not repeat
 * those checks, so they belong before it. First, Step and Largest bound the space, and PlaceOf
 * turns a number into the chip's position, from which Patch derives the other number fields and
 * the list record. NumberIn goes the other way, from an image back to its number.
 */
#include "ChipFields.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace vetlis {

namespace {

// Serves as the result of a power too large for 64 bits, and as "no bound yet" where the smallest
// of several bounds is sought.
constexpr std::uint64_t AllOnes = std::numeric_limits<std::uint64_t>::max();

// Without the 0x prefix the text is decimal even with leading zeros, so "010" is ten. A leading
// sign is refused explicitly, because the conversion itself would accept a plus.
std::optional<std::uint64_t> ParseNumber(const QString& text)
{
    bool ok = false;
    const std::uint64_t value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        ? text.mid(2).toULongLong(&ok, 16)
        : text.toULongLong(&ok, 10);
    return ok && !text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char('+')) ? std::optional(value)
                                                                                           : std::nullopt;
}

std::optional<std::uint32_t> ParseAddress(const QString& text)
{
    const std::optional<std::uint64_t> value = ParseNumber(text);
    // The limit is tested on the 64-bit value, before narrowing, so a huge number cannot wrap
    // round into a small address.
    return value && *value < ImageCapacity ? std::optional(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

std::uint64_t Power(std::uint64_t base, int exponent)
{
    std::uint64_t value = 1;
    for (int i = 0; i < exponent; ++i) {
        // Tested before multiplying, so the product never wraps. 10 to the 19th still fits in 64
        // bits; 10 to the 20th does not and gives AllOnes.
        if (value > AllOnes / base)
            return AllOnes;
        value *= base;
    }
    return value;
}

// Pads to four digits and keeps more when the address needs them. It adds no 0x; callers that want
// one write it themselves.
QString Hex4(std::uint32_t address)
{
    return QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0'));
}

// The bytes a field occupies, with End one past the last, and the name that messages use for it.
struct Extent {
    QString Name;
    std::uint32_t Address;
    std::uint32_t End;
};

// The order is part of the contract: numbers, then the records, then checksums in their given
// order. FieldLayoutProblem finds the checksums by counting back from the end.
std::vector<Extent> Extents(const ChipFields& fields)
{
    std::vector<Extent> extents;
    for (const NumberField& field : fields.Numbers)
        extents.push_back({QStringLiteral("--serial %1").arg(NumberFieldText(field)), field.Address, field.End()});
    if (fields.Records)
        extents.push_back({QStringLiteral("--records %1 (%2 bytes a record)")
                               .arg(QStringLiteral("0x") + Hex4(fields.Records->Address),
                                    QString::number(fields.Records->List ? fields.Records->List->RecordLength() : 0)),
                           fields.Records->Address, fields.Records->End()});
    for (const ChecksumField& field : fields.Checksums)
        extents.push_back({QStringLiteral("--checksum %1").arg(ChecksumFieldText(field)), field.Address, field.End()});
    return extents;
}

void PutBinary(MemoryImage& image, const NumberField& field, std::uint64_t number)
{
    const bool big = field.Encoding == NumberEncoding::BigEndian;
    for (int i = 0; i < field.Length; ++i) {
        // For 0x1234 in two bytes, big-endian shifts by 8 and then 0, writing 12 34; little-endian
        // shifts by 0 and then 8, writing 34 12. Length must not exceed 8, or the shift would
        // reach the width of the number.
        const int shift = 8 * (big ? field.Length - 1 - i : i);
        image.Image[field.Address + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(number >> shift);
    }
}

void PutText(MemoryImage& image, const NumberField& field, std::uint64_t number)
{
    const int base = field.Encoding == NumberEncoding::Decimal ? 10 : 16;
    // Digits come out lowest first, so the field is filled from its end. Once the number runs out
    // the remainder is 0, which gives the zero padding: 42 in four digits becomes "0042".
    for (int i = field.Length - 1; i >= 0; --i) {
        image.Image[field.Address + static_cast<std::uint32_t>(i)] =
            static_cast<std::uint8_t>("0123456789ABCDEF"[number % static_cast<std::uint64_t>(base)]);
        number /= static_cast<std::uint64_t>(base);
    }
}

// The inverse of PutBinary and PutText. Binary bytes always form some number; only the text
// encodings can fail, on a character that is no digit or on a value past 64 bits.
std::optional<std::uint64_t> ReadNumber(const MemoryImage& image, const NumberField& field)
{
    std::uint64_t number = 0;
    const bool big = field.Encoding == NumberEncoding::BigEndian;
    for (int i = 0; i < field.Length; ++i) {
        const std::uint8_t byte = image.Image[field.Address + static_cast<std::uint32_t>(i)];
        switch (field.Encoding) {
        case NumberEncoding::LittleEndian:
        case NumberEncoding::BigEndian:
            number |= std::uint64_t{byte} << (8 * (big ? field.Length - 1 - i : i));
            break;
        case NumberEncoding::Decimal:
            // Twenty digits can exceed 64 bits, so the room is checked before multiplying. After
            // 1844674407370955161 a 5 still fits and a 6 is refused.
            if (byte < '0' || byte > '9' || number > (AllOnes - (byte - '0')) / 10)
                return std::nullopt;
            number = number * 10 + (byte - '0');
            break;
        case NumberEncoding::Hex: {
            // Lower-case letters are refused, as PutText writes upper case only.
            const int digit = byte >= '0' && byte <= '9' ? byte - '0' : byte >= 'A' && byte <= 'F' ? byte - 'A' + 10 : -1;
            if (digit < 0 || number > (AllOnes >> 4))
                return std::nullopt;
            number = (number << 4) | static_cast<std::uint64_t>(digit);
            break;
        }
        }
    }
    return number;
}

} // namespace

std::uint64_t NumberField::Capacity() const
{
    const int bitsPerDigit = Encoding == NumberEncoding::Hex ? 4 : 8;
    // The test for 64 bits has to come before the shift, since shifting by the full width is
    // undefined. Two binary bytes give 65535, three decimal digits 999. Twenty decimal digits
    // saturate in Power and end at the same limit as eight bytes.
    const std::uint64_t full = Encoding == NumberEncoding::Decimal ? Power(10, Length)
        : bitsPerDigit * Length >= 64                               ? AllOnes
                                                                    : std::uint64_t{1} << (bitsPerDigit * Length);
    return full == AllOnes ? AllOnes - 1 : full - 1;
}

std::uint64_t ChipFields::First() const
{
    return Numbers.empty() ? 1 : Numbers.front().Start;
}

std::uint64_t ChipFields::Step() const
{
    return Numbers.empty() ? BareStep : Numbers.front().Step;
}

// Counts in steps rather than numbers, because each field has its own Start and Step; the smallest
// count wins. A first field from 10 by 5 in one byte allows 49 steps, a list of 20 records allows
// 19, so the result is 10 + 19 * 5 = 105. Steps must not be zero, as they divide.
std::uint64_t ChipFields::Largest() const
{
    // How many chips after the first the space has room for: each field's
    // own range and the list bound it.
    std::uint64_t places = AllOnes;
    if (Numbers.empty()) {
        const std::uint64_t last = BareLast.value_or(AllOnes - 1);
        // The bare space starts at 1, so a last number of 0 leaves it empty; 0 is below First,
        // which tells callers so.
        if (last < 1)
            return 0;
        places = (last - 1) / BareStep;
    }
    for (const NumberField& field : Numbers) {
        if (field.Start > field.Largest())
            return First() == 0 ? 0 : First() - 1;
        places = std::min(places, (field.Largest() - field.Start) / field.Step);
    }
    if (Records && Records->List)
        places = std::min<std::uint64_t>(places, Records->List->Count() - 1);
    return First() + places * Step();
}

// Applies the same bounds as Largest, so the two have to change together, or the message would
// name the wrong cause.
QString ChipFields::UsedUpReason() const
{
    // The bound that leaves the fewest places is the one that ends the space.
    std::uint64_t fewest = AllOnes;
    QString reason;
    const auto bound = [&](std::uint64_t places, const QString& why) {
        // Only a strictly smaller count replaces the reason. On a tie the earlier bound is named,
        // so number fields come before the list. An unbounded bare space passes AllOnes, which
        // never wins and leaves the reason empty.
        if (places < fewest) {
            fewest = places;
            reason = why;
        }
    };
    if (Numbers.empty())
        bound(BareLast ? (*BareLast - std::min<std::uint64_t>(*BareLast, 1)) / BareStep : AllOnes,
              BareLast ? QStringLiteral("LAST %1 is reached").arg(static_cast<qulonglong>(*BareLast)) : QString());
    for (const NumberField& field : Numbers) {
        if (field.Start > field.Largest())
            return QStringLiteral("--serial %1 has no number").arg(NumberFieldText(field));
        // A LAST at or above the capacity never takes effect; the field's width ends the space
        // then, and the message says the field is full.
        const bool last = field.Last && *field.Last < field.Capacity();
        bound((field.Largest() - field.Start) / field.Step,
              last ? QStringLiteral("LAST %1 of --serial %2 is reached")
                         .arg(static_cast<qulonglong>(*field.Last))
                         .arg(NumberFieldText(field))
                   : QStringLiteral("--serial %1 is full (%2 %3)")
                         .arg(NumberFieldText(field))
                         .arg(field.Length)
                         .arg(field.Encoding == NumberEncoding::Decimal || field.Encoding == NumberEncoding::Hex
                                  ? QStringLiteral("digits")
                                  : QStringLiteral("bytes")));
    }
    if (Records && Records->List)
        bound(Records->List->Count() - 1, QStringLiteral("the list %1 is used up (%2 records)")
                                              .arg(Records->List->Path())
                                              .arg(static_cast<qulonglong>(Records->List->Count())));
    return reason;
}

std::uint64_t ChipFields::LeftFrom(std::uint64_t next) const
{
    const std::uint64_t largest = Largest();
    if (next > largest || largest < First())
        return 0;
    // The 1 counts next itself: with a largest of 105 and a step of 5, from 95 there are three
    // left, 95, 100 and 105.
    return (largest - next) / Step() + 1;
}

std::optional<std::uint64_t> ChipFields::PlaceOf(std::uint64_t number) const
{
    // The comparison comes first because the unsigned subtraction would wrap below First. From 10
    // by 5, 20 is place 2 and 12 has none. The upper end is not tested here; Gives does that.
    if (number < First() || (number - First()) % Step() != 0)
        return std::nullopt;
    return (number - First()) / Step();
}

bool ChipFields::Gives(std::uint64_t number) const
{
    if (number > Largest())
        return false;
    // With a single number field and no list, nothing else depends on the position, so a number
    // below First or between two steps is accepted as well.
    if (!NumbersArePlaces())
        return Numbers.empty() || number <= Numbers.front().Largest();
    return PlaceOf(number).has_value();
}

std::uint32_t ChipFields::End() const
{
    std::uint32_t end = 0;
    for (const Extent& extent : Extents(*this))
        end = std::max(end, extent.End);
    return end;
}

bool ChipFields::Covers(std::uint32_t address) const
{
    for (const Extent& extent : Extents(*this))
        if (address >= extent.Address && address < extent.End)
            return true;
    return false;
}

// Other number fields and the record follow the place, and the checksums come last because they
// may be taken over any of those bytes.
void ChipFields::Patch(MemoryImage& image, std::uint64_t number) const
{
    // The fallback of 0 is reached only for a lone number field, given a number that Gives
    // accepts. That field writes the number itself and never uses the place.
    const std::uint64_t place = PlaceOf(number).value_or(0);
    for (std::size_t i = 0; i < Numbers.size(); ++i) {
        const NumberField& field = Numbers[i];
        // With a first field from 10 by 5, number 20 is place 2, so a second field from 100 by 1
        // gets 102.
        const std::uint64_t value = i == 0 ? number : field.Start + place * field.Step;
        if (field.Encoding == NumberEncoding::LittleEndian || field.Encoding == NumberEncoding::BigEndian)
            PutBinary(image, field, value);
        else
            PutText(image, field, value);
    }
    if (Records && Records->List) {
        const QByteArray& record = Records->List->At(static_cast<std::size_t>(place));
        std::copy(record.begin(), record.end(), image.Image.begin() + Records->Address);
    }
    image.ImageEnd = std::max(image.ImageEnd, End());
    // In the given order, so a later checksum may cover the bytes of an earlier one.
    // FieldLayoutProblem refuses the reverse.
    for (const ChecksumField& field : Checksums) {
        // To is inclusive, hence the 1: from 0 to 0x3E is 63 bytes.
        const std::uint32_t sum = Checksum(field.Kind, image.Image.data() + field.From, field.To - field.From + 1);
        const int length = ChecksumLength(field.Kind);
        for (int i = 0; i < length; ++i) {
            const int shift = 8 * (field.BigEndian ? length - 1 - i : i);
            image.Image[field.Address + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(sum >> shift);
        }
        // The summed range may reach beyond every field, so the image is extended to contain its
        // last byte too.
        image.ImageEnd = std::max(image.ImageEnd, field.To + 1);
    }
}

// Only the first number field is read; the other fields are not compared with it. With records
// alone, the record's index in the list gives the number: index 4 with a step of 1 is number 5.
std::optional<std::uint64_t> ChipFields::NumberIn(const MemoryImage& image) const
{
    std::optional<std::uint64_t> number;
    if (!Numbers.empty()) {
        number = ReadNumber(image, Numbers.front());
    } else if (Records && Records->List) {
        const QByteArray record(reinterpret_cast<const char*>(image.Image.data()) + Records->Address,
                                Records->List->RecordLength());
        if (const std::optional<std::size_t> index = Records->List->IndexOf(record))
            number = First() + static_cast<std::uint64_t>(*index) * Step();
    }
    // A binary field yields a number from whatever bytes are there, so those past Largest are
    // turned away here, as are those off the step where numbers are places.
    if (!number || !Gives(*number))
        return std::nullopt;
    return number;
}

QString ChipFields::BytesText(const MemoryImage& patched) const
{
    QStringList parts;
    // Parts follow the order of Extents, so checksums stand at the end.
    for (const Extent& extent : Extents(*this)) {
        const QByteArray bytes(reinterpret_cast<const char*>(patched.Image.data()) + extent.Address,
                               extent.End - extent.Address);
        parts.append(Hex4(extent.Address) + QLatin1Char('=') + QString::fromLatin1(bytes.toHex()));
    }
    return parts.join(QLatin1Char(' '));
}

// A four-byte field at 0x10 gives "serial 0x0010:4:le step 1". Fields are listed as given, so the
// same fields in another order produce a different text.
QString ChipFields::LayoutText() const
{
    QStringList parts;
    for (std::size_t i = 0; i < Numbers.size(); ++i) {
        const NumberField& field = Numbers[i];
        QString text = QStringLiteral("serial 0x%1:%2:%3 step %4")
                           .arg(Hex4(field.Address))
                           .arg(field.Length)
                           .arg(EncodingName(field.Encoding))
                           .arg(static_cast<qulonglong>(field.Step));
        // The first field's START is the number space's; the others' follow it.
        if (i > 0)
            text += QStringLiteral(" from %1").arg(static_cast<qulonglong>(field.Start));
        parts.append(text);
    }
    if (Numbers.empty())
        parts.append(QStringLiteral("numbers from 1 step %1").arg(static_cast<qulonglong>(BareStep)));
    if (Records)
        parts.append(QStringLiteral("records 0x%1:%2").arg(Hex4(Records->Address)).arg(Records->List ? Records->List->RecordLength() : 0));
    for (const ChecksumField& field : Checksums)
        parts.append(QStringLiteral("checksum ") + ChecksumFieldText(field));
    return parts.join(QStringLiteral(", "));
}

// Returns the first problem found. The ranges of the fields themselves are checked before the
// checksums' ranges, and the starting numbers last.
QString FieldLayoutProblem(const ChipFields& fields, std::uint32_t chipSize)
{
    const std::vector<Extent> extents = Extents(fields);
    for (const Extent& extent : extents)
        if (extent.End > chipSize)
            return QStringLiteral("%1 ends at 0x%2, past the chip's end (%3 bytes)")
                .arg(extent.Name, Hex4(extent.End - 1))
                .arg(chipSize);
    // Ends are exclusive, so a field that begins exactly where another ends does not overlap it.
    for (std::size_t i = 0; i < extents.size(); ++i)
        for (std::size_t j = i + 1; j < extents.size(); ++j)
            if (extents[i].Address < extents[j].End && extents[j].Address < extents[i].End)
                return QStringLiteral("%1 and %2 overlap").arg(extents[i].Name, extents[j].Name);
    const std::size_t firstChecksum = extents.size() - fields.Checksums.size();
    for (std::size_t i = 0; i < fields.Checksums.size(); ++i) {
        const ChecksumField& sum = fields.Checksums[i];
        const Extent& self = extents[firstChecksum + i];
        if (sum.To >= chipSize)
            return QStringLiteral("%1 sums up to 0x%2, past the chip's end (%3 bytes)")
                .arg(self.Name, Hex4(sum.To))
                .arg(chipSize);
        // To is inclusive and End() exclusive, which is why one comparison allows equality and the
        // other does not. A one-byte sum at 0x3F over 0 to 0x3E passes; over 0 to 0x3F it is
        // refused.
        if (sum.Address <= sum.To && sum.From < sum.End())
            return QStringLiteral("%1 is inside the range it sums").arg(self.Name);
        // A checksum calculated later would change bytes this one was taken over.
        for (std::size_t j = i + 1; j < fields.Checksums.size(); ++j)
            if (fields.Checksums[j].Address <= sum.To && sum.From < fields.Checksums[j].End())
                return QStringLiteral("%1 sums %2, which is calculated after it: give that one first")
                    .arg(self.Name, extents[firstChecksum + j].Name);
    }
    // ParseNumberField already refuses a START beyond the capacity, but it knows no LAST, so a
    // LAST below START is caught here.
    for (const NumberField& field : fields.Numbers)
        if (field.Start > field.Largest())
            return QStringLiteral("--serial %1: START is past %2").arg(NumberFieldText(field),
                                                                       field.Last && *field.Last < field.Capacity()
                                                                           ? QStringLiteral("LAST")
                                                                           : QStringLiteral("what %1 bytes hold").arg(field.Length));
    return {};
}

// Each limit is what a 64-bit number can need: its largest value has 20 decimal digits or 16 hex
// digits.
int LongestNumberField(NumberEncoding encoding)
{
    switch (encoding) {
    case NumberEncoding::LittleEndian:
    case NumberEncoding::BigEndian: return 8;
    case NumberEncoding::Decimal: return 20;
    case NumberEncoding::Hex: return 16;
    }
    return 0;
}


// ParseNumberField compares against these names and NumberFieldText writes them, so reading and
// writing cannot drift apart.
QString EncodingName(NumberEncoding encoding)
{
    switch (encoding) {
    case NumberEncoding::LittleEndian: return QStringLiteral("le");
    case NumberEncoding::BigEndian: return QStringLiteral("be");
    case NumberEncoding::Decimal: return QStringLiteral("dec");
    case NumberEncoding::Hex: return QStringLiteral("hex");
    }
    return {};
}

std::optional<NumberField> ParseNumberField(const QString& text, QString& error)
{
    // Set before any check and cleared only on success, so every early return already carries the
    // usage text.
    error = QStringLiteral("--serial takes ADDR:LEN:START[:le|be|dec|hex], LEN 1 to 8 bytes binary, 1 to 20 "
                           "digits dec, 1 to 16 hex, START fitting in LEN");
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3 || parts.size() > 4)
        return std::nullopt;
    NumberField field;
    // The encoding is settled first because the longest permitted length depends on it: 20 is
    // valid for dec but not for le, the default.
    if (parts.size() == 4) {
        const QString name = parts[3];
        bool known = false;
        for (NumberEncoding encoding : {NumberEncoding::LittleEndian, NumberEncoding::BigEndian,
                                        NumberEncoding::Decimal, NumberEncoding::Hex})
            if (name == EncodingName(encoding)) {
                field.Encoding = encoding;
                known = true;
            }
        if (!known)
            return std::nullopt;
    }
    const auto address = ParseAddress(parts[0]);
    const auto length = ParseNumber(parts[1]);
    const auto start = ParseNumber(parts[2]);
    if (!address || !length || !start || *length < 1 || *length > static_cast<std::uint64_t>(LongestNumberField(field.Encoding)))
        return std::nullopt;
    field.Address = *address;
    field.Length = static_cast<int>(*length);
    field.Start = *start;
    // One binary byte holds up to 255, so a START of 256 with a LEN of 1 is refused. Step and Last
    // keep their defaults; the text has no place for them.
    if (field.Start > field.Capacity())
        return std::nullopt;
    error.clear();
    return field;
}

std::optional<ChecksumField> ParseChecksumField(const QString& text, QString& error)
{
    error = QStringLiteral("--checksum takes ADDR:KIND:FROM-TO[:le|be], KIND sum8, xor8, crc16 or crc32, FROM and "
                           "TO inclusive");
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3 || parts.size() > 4)
        return std::nullopt;
    ChecksumField field;
    if (parts.size() == 4) {
        if (parts[3] != QLatin1String("le") && parts[3] != QLatin1String("be"))
            return std::nullopt;
        field.BigEndian = parts[3] == QLatin1String("be");
    }
    const auto address = ParseAddress(parts[0]);
    const auto kind = ChecksumNamed(parts[1]);
    // Exactly one dash is allowed: "0x00-0x3e" splits into two addresses, and anything else is
    // malformed.
    const QStringList range = parts[2].split(QLatin1Char('-'));
    if (!address || !kind || range.size() != 2)
        return std::nullopt;
    const auto from = ParseAddress(range[0]);
    const auto to = ParseAddress(range[1]);
    // FROM may equal TO, which sums a single byte. The order matters to Patch, whose length To -
    // From + 1 would wrap if it were reversed.
    if (!from || !to || *from > *to)
        return std::nullopt;
    field.Address = *address;
    field.Kind = *kind;
    field.From = *from;
    field.To = *to;
    error.clear();
    return field;
}

std::optional<std::pair<std::uint32_t, QString>> ParseRecordsField(const QString& text, QString& error)
{
    // Only the first colon separates, so a Windows path keeps its own: "0x20:C:\keys.txt" gives
    // address 0x20 and the file "C:\keys.txt".
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const auto address = colon > 0 ? ParseAddress(text.left(colon)) : std::nullopt;
    // Refuses a missing address as well as a missing file name. Whether the file exists is not
    // looked at.
    if (!address || colon + 1 >= text.size()) {
        error = QStringLiteral("--records takes ADDR:FILE");
        return std::nullopt;
    }
    error.clear();
    return std::pair(*address, text.mid(colon + 1));
}

// Writes the encoding even when it is the default, as in "0x0010:4:1000:le". Step and Last are not
// part of the text, so reading it back resets them to their defaults.
QString NumberFieldText(const NumberField& field)
{
    return QStringLiteral("0x%1:%2:%3:%4")
        .arg(Hex4(field.Address))
        .arg(field.Length)
        .arg(static_cast<qulonglong>(field.Start))
        .arg(EncodingName(field.Encoding));
}

// A sum8 at 0x3F over the bytes before it reads "0x003f:sum8:0x0000-0x003e:le"; the byte order is
// written even for one-byte kinds, where it has no effect.
QString ChecksumFieldText(const ChecksumField& field)
{
    return QStringLiteral("0x%1:%2:0x%3-0x%4:%5")
        .arg(Hex4(field.Address), ChecksumName(field.Kind), Hex4(field.From), Hex4(field.To),
             field.BigEndian ? QStringLiteral("be") : QStringLiteral("le"));
}

} // namespace vetlis
