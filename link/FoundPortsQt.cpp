/*
 * Builds the port list from what Qt reports, marking each port present since it was just found,
 * with a description joined from whichever details the device gives.
 */
#include "FoundPorts.h"

#include <QSerialPortInfo>

namespace vetlis {

namespace {

// "FTDI, FT232R USB UART, S/N A50285BI": what is known of the three.
QString DescriptionOf(const QSerialPortInfo& info)
{
    QStringList parts;
    if (!info.manufacturer().isEmpty())
        parts.append(info.manufacturer());
    // A product text equal to the maker's name is left out, so the same words don't appear twice.
    if (!info.description().isEmpty() && info.description() != info.manufacturer())
        parts.append(info.description());
    if (!info.serialNumber().isEmpty())
        parts.append(QStringLiteral("S/N ") + info.serialNumber());
    return parts.join(QStringLiteral(", "));
}

} // namespace

QList<PortChoice> FoundSerialPorts()
{
    QList<PortChoice> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        found.append({info.portName(), info.systemLocation(), true, DescriptionOf(info)});
    return found;
}

} // namespace vetlis
