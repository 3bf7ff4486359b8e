#pragma once

#include "chip/ChipCatalogue.h"
#include "emulator/InProcessProgrammer.h"
#include "link/PortNames.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace vetlis {

// Demo mode: "--emulate" or "--emulate=FAMILY:SIZE" (default 24:64) among the
// arguments asks for an emulated programmer; other arguments are not looked at.
// nullopt: no demo. An empty string inside: the option was given without a chip.
std::optional<QString> DemoRequest(const QStringList& arguments);

// The chip "FAMILY:SIZE" names (24:64 when empty). Throws PortError when the
// lists have no such chip.
ChipChoice DemoChip(const QString& chipName);

// An emulated programmer in this process, holding a chip of the named kind
// filled with a recognisable pattern. Throws PortError when the chip name is
// unknown.
std::unique_ptr<emu::InProcessProgrammer> StartDemoProgrammer(const QString& chipName);

// What the port list's entry for the emulated programmer opens: no port at all.
inline const QString DemoPortName = QStringLiteral("emulated");
// The emulated programmers of a production line are "emulated-1", "emulated-2"…:
// names of no device, never shown.
inline const QString EmulatedLinePortPrefix = QStringLiteral("emulated-");

// The port list with "COM1" standing for the emulated programmer, and saying so.
QList<PortChoice> PortsWithDemoProgrammer(QList<PortChoice> ports);

} // namespace vetlis
