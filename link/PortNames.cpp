/*
 * Maps COM names to the system's device names and builds the list of ports to choose from. What is
 * present comes from FoundSerialPorts or from the caller's list.
 */
#include "PortNames.h"

#include "FoundPorts.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace vetlis {

QString ComPortSystemName(int comNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    // COM numbers start at 1 and ttyS numbers at 0, so COM2 becomes /dev/ttyS1.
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
        // Skips the COM ports already listed above, and a system name found twice.
        if (taken.contains(port.SystemName))
            continue;
        ports.append(port);
        taken.append(port.SystemName);
    }
    return ports;
}

QString PortFromArgument(const QString& argument)
{
    // Three digits at most keep toInt in range; COM0 and COM01 do not match, and COM300 matches
    // but fails the limit below, so all three come back unchanged as device names.
    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(argument);
    if (match.hasMatch() && match.captured(1).toInt() <= HighestComNumber)
        return ComPortSystemName(match.captured(1).toInt());
    return argument;
}

PortChoice PortByPath(const QString& path, const QList<PortChoice>& found)
{
    const QString device = QFileInfo(path).canonicalFilePath();
    PortChoice port{path, path, !device.isEmpty()};
    // Both sides are resolved, so a link matches the device it leads to. The port keeps the path
    // as its SystemName; only the description names the device.
    for (const PortChoice& listed : found)
        if (!device.isEmpty() && QFileInfo(listed.SystemName).canonicalFilePath() == device)
            port.Description = listed.Description.isEmpty() ? listed.SystemName
                                                            : listed.SystemName + QLatin1Char('\n') + listed.Description;
    return port;
}

} // namespace vetlis
