#pragma once

#include <QString>

class QLocale;

namespace vetlis {

// "1 байт", "2 байта", "5 байт", "22 байта", "111 байт": the word agrees with the number.
QString ByteCount(unsigned long long count);

// The word alone, as ByteCount gives it: for a field whose number stands apart.
QString BytesWord(unsigned long long count);

// A file's size as a Russian file manager writes it: "58 байт" below a
// kilobyte, then "1,5 КБ", "12 МБ", "3,2 ГБ" (in 1024s, the locale's decimal mark).
QString FileSizeText(long long bytes, const QLocale& locale);

} // namespace vetlis
