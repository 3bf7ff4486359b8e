#pragma once

#include "FaultPlan.h"
#include "Prediction.h"

#include "emulator/Emulator.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

namespace vetlis::soak {

// What the soak did and saw, for the report at its end.
struct SoakTally {
    std::map<QString, int> Runs;          // operations by kind
    std::map<QString, int> LinkFaults;    // line faults drawn, by kind
    std::map<QString, int> SocketFaults;  // socket faults drawn, by kind
    std::map<QString, int> Outcomes;      // runs by the box they ended with
    std::map<QString, int> FileChoices;   // file choices by kind
    std::map<QString, int> Steps;         // chip changes, refused clicks, declined reads ...
    QStringList Mismatches;               // results no fault explains
    std::int64_t ResidentAfterHundred = 0;
    std::int64_t ResidentAtEnd = 0;
    std::int64_t WallMilliseconds = 0;
    std::int64_t FaultsUntilMilliseconds = 0;

    int Operations() const;
    void CountOutcome(const QString& text);
    // Prints everything with qInfo.
    void Print(std::uint64_t seed, const emu::Counters& programmer, int programmerRestarts) const;
};

} // namespace vetlis::soak
