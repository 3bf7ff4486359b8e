/*
 * Turns byte counts into Russian text, choosing the noun form from the last digits and, for file
 * sizes, scaling by 1024 to a larger unit.
 */
#include "ByteCount.h"

#include <QLocale>

namespace vetlis {

QString BytesWord(unsigned long long count)
{
    const unsigned long long lastTwo = count % 100;
    const unsigned long long last = count % 10;
    // Tested before the last digit, since 12 to 14 would otherwise match 2 to 4: 112 gives "байт",
    // 122 gives "байта".
    if (lastTwo >= 11 && lastTwo <= 14)
        return QStringLiteral("байт");
    if (last >= 2 && last <= 4)
        return QStringLiteral("байта");
    return QStringLiteral("байт");
}

QString ByteCount(unsigned long long count)
{
    return QStringLiteral("%1 %2").arg(count).arg(BytesWord(count));
}

QString FileSizeText(long long bytes, const QLocale& locale)
{
    if (bytes < 1024)
        return ByteCount(static_cast<unsigned long long>(std::max(bytes, 0LL)));
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    double size = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The second condition keeps the index inside the table, so sizes past 1024 ТБ stay in ТБ.
    while (size >= 1024 && unit + 1 < std::size(units)) {
        size /= 1024;
        ++unit;
    }
    // One decimal while it says something: "1,5 КБ", "12 КБ".
    const int decimals = size < 10 && size != static_cast<long long>(size) ? 1 : 0;
    return QStringLiteral("%1 %2").arg(locale.toString(size, 'f', decimals), QString::fromUtf8(units[unit]));
}

} // namespace vetlis
