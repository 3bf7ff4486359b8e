#pragma once

#include <QString>
#include <QStringList>

namespace vetlis {

// "COM1".."COM4" are the platform's first four serial ports: COM1.. on Windows,
// /dev/ttyS0.. on Linux.
QString ComPortSystemName(int comNumber);

// What the port list offers: COM1..COM4, then every other serial port found now
// (USB adapters), by its system name.
struct PortChoice {
    QString Label;      // shown in the list
    QString SystemName; // what is opened
};
QList<PortChoice> AvailablePorts();

// A command-line port argument: "COM1".."COM4" (any case) or a device path.
QString PortFromArgument(const QString& argument);

} // namespace vetlis
