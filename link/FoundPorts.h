#pragma once

#include "PortNames.h"

namespace vetlis {

// Every serial port the system knows now, by its name (the label), its system
// name and what the device tells of itself. One file per system:
// FoundPortsQt.cpp through QSerialPortInfo, FoundPortsWindows.cpp from the
// system's own list where Qt's serial port is not at hand.
QList<PortChoice> FoundSerialPorts();

} // namespace vetlis
