/*
 * Maps COM1 to COM4 to system names and merges them with the ports found now. The four always come
 * first, present or not, and the other ports follow in the order found.
 */
#include "PortNames.h"

#include "FoundPorts.h"

#include <QRegularExpression>

namespace vetlis {

QString ComPortSystemName(int comNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    // COM numbers start at 1 and ttyS numbers at 0, so COM2 is /dev/ttyS1.
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
#endif
}

QList<PortChoice> AvailablePorts()
{
    const QList<PortChoice> found = FoundSerialPorts();
    QList<PortChoice> ports;
    QStringList taken;
    for (int n = 1; n <= 4; ++n) {
        PortChoice com{QStringLiteral("COM%1").arg(n), ComPortSystemName(n), false, {}};
        for (const PortChoice& port : found) {
            if (port.SystemName == com.SystemName) {
                com.Present = true;
                com.Description = port.Description;
            }
        }
        ports.append(com);
        taken.append(com.SystemName);
    }
    for (const PortChoice& port : found) {
        // A found /dev/ttyS1 has already filled in COM2 on Linux and is skipped here, while
        // /dev/ttyUSB0 is added.
        if (taken.contains(port.SystemName))
            continue;
        ports.append(port);
        taken.append(port.SystemName);
    }
    return ports;
}

QString PortFromArgument(const QString& argument)
{
    // Anchored at both ends: "com3" is translated, but "COM5" or a device path passes through
    // unchanged.
    static const QRegularExpression comName(QStringLiteral("^COM([1-4])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(argument);
    if (match.hasMatch())
        return ComPortSystemName(match.captured(1).toInt());
    return argument;
}

} // namespace vetlis
