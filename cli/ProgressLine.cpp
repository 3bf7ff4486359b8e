/*
 * Builds the text of a progress line and finds out how wide the terminal is. The figures come in
 * three lengths, tried from longest to shortest until one leaves space for a usable bar. If none
 * does, only the label and the percentage remain, cut to the width.
 */
#include "ProgressLine.h"

#include "platform/Terminal.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace vetlis {

namespace {

constexpr int ShortestBar = 10;
constexpr int LongestBar = 40;

QString Duration(double seconds)
{
    const int whole = static_cast<int>(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ProgressLine(const QString& label, std::uint32_t position, std::uint32_t maximum, double seconds,
                     int columns)
{
    const std::uint32_t done = std::min(position, maximum);
    // Working in double avoids 32-bit overflow, and truncation keeps 100 for a finished phase. An
    // empty phase counts as finished.
    const int percent = maximum == 0 ? 100 : static_cast<int>(100.0 * done / maximum);
    const double rate = seconds > 0 ? done / seconds : 0;
    const double left = rate > 0 ? (maximum - done) / rate : 0;
    const QString percentText = QStringLiteral("%1%").arg(percent, 3);
    const QStringList tails = {
        QStringLiteral("%1/%2 bytes %3 %4 B/s, %5 left")
            .arg(done)
            .arg(maximum)
            .arg(percentText)
            .arg(static_cast<qint64>(rate), 6)
            .arg(Duration(left)),
        QStringLiteral("%1/%2 %3").arg(done).arg(maximum).arg(percentText),
        percentText,
    };
    const QString head = label.isEmpty() ? QString() : label + QLatin1Char(' ');
    const int room = std::max(columns - 1, 1);
    for (const QString& tail : tails) {
        // The 3 is for the brackets and the space after them. At 80 columns, a 10-character head
        // and a 44-character tail leave 79 - 10 - 3 - 44 = 22 for the bar; at 50 % it has 11 marks
        // filled.
        const int bar = std::min(LongestBar, room - int(head.size()) - 3 - int(tail.size()));
        if (bar < ShortestBar)
            continue;
        const int filled = percent * bar / 100;
        return head + QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(bar - filled, QLatin1Char('.'))
            + QStringLiteral("] ") + tail;
    }
    return (head + percentText.trimmed()).left(room);
}

int TerminalColumns()
{
    if (const int width = platform::TerminalWidth(); width > 0)
        return width;
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0)
        return std::atoi(columns);
    return 80;
}

} // namespace vetlis
