#pragma once

#include "FaultPlan.h"

#include "app/MessageBoxes.h"
#include "chip/ChipCatalogue.h"
#include "image/MemoryImage.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace vetlis::soak {

enum class Operation { Identify, Write, Compare, Read };

QString Name(Operation operation);

// The box a run ends with.
struct Box {
    QString Text;
    BoxKind Kind = BoxKind::Error;
    bool operator==(const Box&) const = default;
};

// The boxes as a line of the report.
QString Describe(const QList<Box>& boxes);

// What one run of an operation starts from.
struct RunInputs {
    Operation Kind = Operation::Identify;
    ChipParameters Chip;                  // as the window's lists give it
    SocketFault Socket = SocketFault::None;
    std::vector<std::uint8_t> ChipBytes;  // the chip before the run
    const MemoryImage* Image = nullptr;   // the image before the run
};

// A run over a clean line: the box it ends with, how many requests its result
// rests on (the chip selection or the identify request, then the blocks), and
// how many it sends in all (the deselection or disconnection last).
struct CleanRun {
    Box End;
    int Needed = 0;
    int Requests = 0;
};

CleanRun PlanCleanRun(const RunInputs& inputs);

// The box the run must end with under its faults.
Box ExpectedEnd(const RunInputs& inputs, const CleanRun& clean, const FaultDraw& faults);

// The addresses a write or a compare covers: the image end, bounded by the chip.
std::uint32_t CoveredEnd(const RunInputs& inputs);

} // namespace vetlis::soak
