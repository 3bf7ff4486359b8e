// What the Intel HEX reader's error numbers mean, said of the record that failed.
#include "HexReader.h"

#include <cstdio>
#include <string>

namespace vetlis {

namespace {

// Passes values through C variadic arguments, so callers hand over numbers and c_str() pointers,
// never a std::string. snprintf cuts a text at 399 bytes, and a Russian letter takes two of them
// in UTF-8.
template <typename... Values>
std::string Format(const char* pattern, Values... values)
{
    char text[400];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// A character as a person can find it in an editor; a byte that is no
// printable ASCII by its value.
std::string Shown(char c, const char* open, const char* close, const char* byteWord)
{
    // Plain char may be signed: without the cast 0xFF would be negative and print as 0xFFFFFFFF.
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 0x7F)
        return Format("%s%c%s", open, c, close);
    return Format("%s0x%02X", byteWord, byte);
}

// The word for a byte is in the genitive, to follow "а с"; Explanation passes the nominative
// itself where the byte opens the sentence.
std::string InRussian(char c)
{
    return Shown(c, "«", "»", "байта ");
}

std::string InEnglish(char c)
{
    return Shown(c, "'", "'", "byte ");
}

// UTF-16's marks begin with these; a file saved so reads as no record at all.
bool StartsUtf16(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0xFF || byte == 0xFE;
}

// %llu and %llX need exactly unsigned long long, while std::uint64_t is unsigned long on some
// platforms.
unsigned long long Wide(std::uint64_t value)
{
    return static_cast<unsigned long long>(value);
}

} // namespace

std::string HexLoadResult::Message() const
{
    return Format("Ошибка %d в строке %llu!", Result, Wide(Line));
}

// ParseHexLine fills only the fields its error needs, so each case reads no others.
std::string HexLoadResult::Explanation() const
{
    const HexProblem& p = Problem;
    switch (Result) {
    case HexErrorNoColon:
        // Tested before Found, because Finish reports a missing end record in a fresh HexProblem
        // with only this flag set.
        if (p.EndMissing)
            return "Файл кончился без записи конца файла :00000001FF.";
        if (StartsUtf16(p.Found))
            return "Строка начинается не с «:», а с " + InRussian(p.Found)
                + ": файл сохранён в UTF-16? Сохраните его как ANSI или UTF-8.";
        return "Строка начинается не с «:», а с " + InRussian(p.Found) + ".";
    case HexErrorBadDigit:
        // Zero means the line ended here; the loader drops real NUL bytes. For ":10" the address
        // digits are missing and Position is 4.
        if (p.Found == '\0')
            return Format("Запись короче, чем говорит её длина: на месте %zu-го знака нужна шестнадцатеричная цифра.",
                          p.Position);
        return Format("%s на месте %zu-го знака записи, где нужна шестнадцатеричная цифра (0–9, A–F).",
                      Shown(p.Found, "«", "»", "Байт ").c_str(), p.Position);
    case HexErrorChecksum:
        // Expected is the negated sum of the bytes before the checksum: ":00000001FE" sums to
        // 0x01, so 0xFF is needed and 0xFE was found.
        return Format("Контрольная сумма записи 0x%02X, а по её байтам нужна 0x%02X.", p.Checksum, p.Expected);
    case HexErrorRecordType:
        // Data records fail this way only under a nonzero base. With base 0x10000, 16 bytes at
        // address 0 have DataEnd 0x10010 and show as 0x10000–0x1000F. DataEnd is exclusive, so one
        // byte or none shows the start alone.
        if (p.Type == 0x00)
            return Format("Данные записи легли бы по адресу 0x%llX%s, выше 64 КиБ, что вмещает микросхема: "
                          "базу адреса 0x%X задала запись в строке %llu.",
                          Wide(p.DataStart),
                          p.DataEnd > p.DataStart + 1 ? Format("–0x%llX", Wide(p.DataEnd - 1)).c_str() : "", p.Base,
                          Wide(p.BaseLine));
        // These types are refused only for a count other than 2, so the count is the thing to
        // show.
        if (p.Type == 0x02 || p.Type == 0x04)
            return Format("Запись типа %02X несёт 2 байта данных, а эта — %d.", p.Type, p.Count);
        return Format("Тип записи %02X не поддерживается: понимаются 00 (данные), 01 (конец файла), 02 и 04 "
                      "(база адреса), 03 и 05 (адрес запуска).",
                      p.Type);
    default:
        return {};
    }
}

// Mirrors the cases of Explanation in the same order; a new error number needs its text in both.
std::string HexLoadResult::ExplanationInEnglish() const
{
    const HexProblem& p = Problem;
    switch (Result) {
    case HexErrorNoColon:
        if (p.EndMissing)
            return "the file ends without the end-of-file record :00000001FF";
        if (StartsUtf16(p.Found))
            return "the line starts with " + InEnglish(p.Found) + ", not ':': saved as UTF-16? Save it as ANSI or UTF-8";
        return "the line starts with " + InEnglish(p.Found) + ", not ':'";
    case HexErrorBadDigit:
        if (p.Found == '\0')
            return Format("the record is shorter than its count says: a hex digit is due at character %zu",
                          p.Position);
        return Format("%s at character %zu of the record, where a hex digit (0-9, A-F) is due",
                      Shown(p.Found, "'", "'", "Byte ").c_str(), p.Position);
    case HexErrorChecksum:
        return Format("checksum 0x%02X, the record's bytes need 0x%02X", p.Checksum, p.Expected);
    case HexErrorRecordType:
        if (p.Type == 0x00)
            return Format("data at 0x%llX%s, above the 64 KiB a chip holds: the address base 0x%X comes from line %llu",
                          Wide(p.DataStart),
                          p.DataEnd > p.DataStart + 1 ? Format("-0x%llX", Wide(p.DataEnd - 1)).c_str() : "", p.Base,
                          Wide(p.BaseLine));
        if (p.Type == 0x02 || p.Type == 0x04)
            return Format("a type %02X record carries 2 data bytes, this one %d", p.Type, p.Count);
        return Format("record type %02X is not understood (00 data, 01 end of file, 02 and 04 address base, "
                      "03 and 05 start address)",
                      p.Type);
    default:
        return {};
    }
}

} // namespace vetlis
