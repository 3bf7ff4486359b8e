/*
 * Turns what a person typed as a chip size into one catalogue entry, or into an error text that
 * lists the choices. ResolveSize tries three readings in turn: a name from the size list, a byte
 * count, and a maker's part name. A text that fits an earlier reading is settled there, so their
 * order decides what an ambiguous number means.
 */
#include "PartNames.h"

#include <QRegularExpression>
#include <QStringList>

namespace vetlis {

namespace {

// The family whose size names are tried when none was given; byte counts are then still looked up
// in every family.
constexpr int DefaultFamily = 0;

QString DigitsOf(int familyIndex)
{
    const std::string_view digits = FamilyDigits(familyIndex);
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

QString FamilyName(int familyIndex)
{
    return QString::fromUtf8(ChipFamilies()[familyIndex].Name);
}

int FamilyOfDigits(const QString& digits)
{
    return FamilyIndexOf(digits.toStdString()).value_or(-1);
}

std::optional<ChipChoice> ByListName(const QString& text, int familyIndex)
{
    const auto sizes = ChipSizes(familyIndex);
    for (int s = 0; s < static_cast<int>(sizes.size()); ++s)
        if (text == QLatin1String(sizes[s].Name))
            return ChipChoice{familyIndex, s};
    return std::nullopt;
}

// The digits of a part name against the list's names by value: "24C2" and
// "24C02" are one chip, as are "25LC010" and "25010".
std::optional<ChipChoice> ByNumber(const QString& digits, int familyIndex)
{
    // Read as decimal, so leading zeros drop out: "02" and "2" both give 2.
    const int value = digits.toInt();
    const auto sizes = ChipSizes(familyIndex);
    for (int s = 0; s < static_cast<int>(sizes.size()); ++s)
        if (QString::fromUtf8(sizes[s].Name).toInt() == value)
            return ChipChoice{familyIndex, s};
    return std::nullopt;
}

std::optional<std::uint32_t> ByteCount(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)([kK])?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong number = match.captured(1).toULongLong(&ok);
    // Checked before the multiplication: the largest number let through, 0x100000, times 1024 is
    // 0x40000000, which still fits 32 bits. Digits too long for the conversion are turned away by
    // ok.
    if (!ok || number > 0x100000)
        return std::nullopt;
    return static_cast<std::uint32_t>(match.capturedLength(2) > 0 ? number * 1024 : number);
}

QString ChoicesOf(int familyIndex)
{
    QStringList names;
    for (const ChipEntry& entry : ChipSizes(familyIndex))
        names.append(QString::fromUtf8(entry.Name));
    return QStringLiteral("%1: %2").arg(FamilyName(familyIndex), names.join(QLatin1Char(' ')));
}

QString AllChoices(std::optional<int> familyIndex)
{
    QStringList lines;
    // Without a family every family gets a line; with one, only its own.
    for (int f = 0; f < static_cast<int>(ChipFamilies().size()); ++f)
        if (!familyIndex || *familyIndex == f)
            lines.append(QStringLiteral("  ") + ChoicesOf(f));
    return QStringLiteral("sizes as the lists name them, a byte count (8192, 8K) or a part name (24C64):\n")
        + lines.join(QLatin1Char('\n'));
}

SizeResolution Fail(const QString& error)
{
    return {std::nullopt, error};
}

SizeResolution ByBytes(const QString& text, std::uint32_t bytes, std::optional<int> familyIndex)
{
    // All matches are gathered rather than the first taken, because the same capacity can occur in
    // several families and choosing one silently could select the wrong chip.
    QList<ChipChoice> found;
    for (int f = 0; f < static_cast<int>(ChipFamilies().size()); ++f) {
        if (familyIndex && *familyIndex != f)
            continue;
        const auto sizes = ChipSizes(f);
        for (int s = 0; s < static_cast<int>(sizes.size()); ++s)
            if (sizes[s].Size == bytes)
                found.append({f, s});
    }
    if (found.size() == 1)
        return {found.front(), {}};
    if (found.isEmpty())
        return Fail(QStringLiteral("no chip of %1 bytes; %2").arg(bytes).arg(AllChoices(familyIndex)));
    // Each candidate is written as the options that would pick it, with the part name beside it,
    // so the person can copy a line.
    QStringList choices;
    for (const ChipChoice& chip : found)
        choices.append(QStringLiteral("  --family %1 --size %2   (%3)")
                           .arg(DigitsOf(chip.FamilyIndex), QString::fromUtf8(ChipEntryOf(chip).Name),
                                PartName(chip)));
    return Fail(QStringLiteral("%1 bytes is a size of more than one family; choose one:\n%2")
                    .arg(text, choices.join(QLatin1Char('\n'))));
}

} // namespace

QString PartName(const ChipChoice& chip)
{
    return QString::fromLatin1(ChipEntryOf(chip).PartName);
}

SizeResolution ResolveSize(const QString& text, std::optional<int> familyIndex)
{
    // List names come before byte counts: a "64" found in the size list means that entry, not 64
    // bytes.
    if (const auto chip = ByListName(text, familyIndex.value_or(DefaultFamily)))
        return {chip, {}};
    // Once the text reads as a byte count the answer is final, found or not; it is not tried as a
    // part name afterwards.
    if (const auto bytes = ByteCount(text))
        return ByBytes(text, *bytes, familyIndex);

    // Maker's letters, the family's digits, the kind's letters, the size's
    // digits, then anything (package, temperature, revision).
    static const QRegularExpression part(QStringLiteral("^[A-Z-]*?(24|25|93)[A-Z]*(\\d+)(?:[^\\d].*)?$"));
    // Matched in upper case, so "at24c64-pu" splits into family 24 and size 64, with "-PU"
    // ignored. The size takes all its adjoining digits, since what follows must begin with a
    // non-digit.
    const auto match = part.match(text.toUpper());
    // Both values go into one arg call, which fills the places in a single pass, so a "%2" typed
    // by the person stays as it is.
    if (!match.hasMatch())
        return Fail(QStringLiteral("unknown size %1; %2").arg(text, AllChoices(familyIndex)));
    // The pattern admits only 24, 25 and 93, so the -1 for an unknown family does not come up
    // here.
    const int family = FamilyOfDigits(match.captured(1));
    // A part name that contradicts the given family is refused rather than overriding it; with no
    // family given, the name decides.
    if (familyIndex && *familyIndex != family)
        return Fail(QStringLiteral("%1 is a %2 chip, not %3").arg(text, FamilyName(family), FamilyName(*familyIndex)));
    if (const auto chip = ByNumber(match.captured(2), family))
        return {chip, {}};
    // The family is known by now, so only its sizes are listed.
    return Fail(QStringLiteral("no part %1 in the catalogue; %2").arg(text, AllChoices(family)));
}

} // namespace vetlis
