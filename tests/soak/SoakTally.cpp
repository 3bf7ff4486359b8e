/*
 * Sums the counters of a soak and prints them as its report. SoakDriver::Count adds one to Runs,
 * LinkFaults, SocketFaults and Outcomes for each operation, and Print only reads them. The number
 * of operations is derived from Runs rather than stored, so the two cannot disagree.
 */
#include "SoakTally.h"

#include <QtGlobal>

#include <numeric>

namespace vetlis::soak {

namespace {

void PrintCounts(const char* title, const std::map<QString, int>& counts)
{
    const int total = std::accumulate(counts.begin(), counts.end(), 0,
                                      [](int sum, const auto& entry) { return sum + entry.second; });
    qInfo("%s: %d", title, total);
    // The map is sorted by name, so reports of different runs list their shared names in the same
    // order.
    for (const auto& [name, count] : counts)
        qInfo("    %-70s %6d", qPrintable(name), count);
}

double Megabytes(std::int64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

// Refused clicks are counted in Steps and do not raise this number, which the test's loop compares
// with its minimum.
int SoakTally::Operations() const
{
    return std::accumulate(Runs.begin(), Runs.end(), 0, [](int sum, const auto& entry) { return sum + entry.second; });
}

void SoakTally::CountOutcome(const QString& text)
{
    // Mismatch messages differ by address; they count as one kind here.
    const QString mismatch = QStringLiteral("Несовпадение по адресу");
    // Line breaks become spaces so that an outcome stays on one line of the report; replace edits
    // in place, hence the copy.
    ++Outcomes[text.startsWith(mismatch) ? mismatch + QStringLiteral(" ...") : QString(text).replace(u'\n', u' ')];
}

void SoakTally::Print(std::uint64_t seed, const emu::Counters& programmer, int programmerRestarts) const
{
    qInfo("fault soak tally, seed %llu", static_cast<unsigned long long>(seed));
    PrintCounts("operations", Runs);
    PrintCounts("file choices", FileChoices);
    PrintCounts("other steps", Steps);
    PrintCounts("line faults drawn (none included)", LinkFaults);
    PrintCounts("socket faults drawn (none included)", SocketFaults);
    qInfo("programmer: %d requests, %d replies, %d bad frames, %d faults injected, %d fresh programmers",
          programmer.Requests, programmer.Replies, programmer.BadFrames, programmer.FaultsInjected,
          programmerRestarts);
    PrintCounts("outcomes", Outcomes);
    qInfo("mismatches found: %lld", static_cast<long long>(Mismatches.size()));
    qInfo("resident memory: %.1f MB after operation 100, %.1f MB at the end",
          Megabytes(ResidentAfterHundred), Megabytes(ResidentAtEnd));
    qInfo("wall time: %.1f s (faults drawn for the first %.1f s)", static_cast<double>(WallMilliseconds) / 1000.0,
          static_cast<double>(FaultsUntilMilliseconds) / 1000.0);
}

} // namespace vetlis::soak
