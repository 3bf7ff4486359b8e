#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace vetlis {

// "COM1".."COM4" are the platform's first four serial ports: COM1.. on Windows,
// /dev/ttyS0.. on Linux. COM5 and up follow the same rule.
QString ComPortSystemName(int comNumber);

// The highest COM number a name may carry: Windows numbers its ports up to 256.
constexpr int HighestComNumber = 256;

// What the port list offers: COM1..COM4, then every other serial port found now
// (USB adapters), by its system name.
struct PortChoice {
    PortChoice() = default;
    PortChoice(QString label, QString systemName, bool present = true, QString description = {})
        : Label(std::move(label)), SystemName(std::move(systemName)), Present(present),
          Description(std::move(description))
    {
    }
    QString Label;        // shown in the list
    QString SystemName;   // what is opened
    bool Present = true;  // the system has the device now; COM1..COM4 may lack it
    QString Description;  // what the device tells of itself: maker, product, serial number
};
QList<PortChoice> AvailablePorts();

// A command-line port argument: "COM1".."COM256" (any case) or a device path.
QString PortFromArgument(const QString& argument);

// The port a name given by path (a /dev/serial/by-id/... link to a USB
// adapter, which keeps its name whichever socket it is plugged into) stands
// for: listed, as the system has it now, when the path leads to a device;
// absent otherwise.
PortChoice PortByPath(const QString& path, const QList<PortChoice>& found);

} // namespace vetlis
