#pragma once

#include "emulator/EmulatedProgrammers.h"
#include "link/PortNames.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vetlis {

class Programmer;

// "--production" among the arguments opens the production window instead of
// the main window.
bool ProductionRequested(const QStringList& arguments);

// "--emulate[=FAMILY:SIZE]" with "--programmers K" (1 when not given): K emulated
// programmers, each with its own serial number, that take a finished chip out
// and put a blank one in once the socket has been empty a while, paced as pace
// says (a real line and a person's time at the bench; tests give the fast
// clock's). Nothing without --emulate. Throws PortError for a chip the lists
// do not have, or a K out of 1..64.
std::vector<std::unique_ptr<emu::InProcessProgrammer>> StartEmulatedLine(const QStringList& arguments,
                                                                        const emu::LinePace& pace = {});

// The emulated programmers as the set-up lists them: "эмулятор 1", "эмулятор 2"…
QList<PortChoice> EmulatedPorts(int count);
// Each of the emulated programmers under its port's system name.
QHash<QString, Programmer*> EmulatedBySystemName(const std::vector<std::unique_ptr<emu::InProcessProgrammer>>& programmers);

// Shows the production window and runs the event loop until it is closed.
int RunProductionWindow(const QStringList& arguments);

} // namespace vetlis
