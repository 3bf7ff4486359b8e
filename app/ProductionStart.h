#pragma once

#include "emulator/EmulatedProgrammers.h"
#include "link/PortNames.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vetlis {

// "--production" among the arguments opens the production window instead of
// the main window.
bool ProductionRequested(const QStringList& arguments);

// "--emulate[=FAMILY:SIZE]" with "--programmers K" (1 when not given): K emulated
// programmers, each with its own serial number, that take a finished chip out
// and put a blank one in. Nothing without --emulate. Throws PortError for a chip
// the lists do not have, a K out of 1..64, or a terminal that cannot be made.
std::unique_ptr<emu::EmulatedProgrammers> StartEmulatedLine(const QStringList& arguments);

// The emulated programmers as the set-up lists them: "эмулятор 1", "эмулятор 2"…
QList<PortChoice> EmulatedPorts(const std::vector<std::string>& portPaths);

// Shows the production window and runs the event loop until it is closed.
int RunProductionWindow(const QStringList& arguments);

} // namespace vetlis
