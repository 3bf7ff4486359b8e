#include "PortNames.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

namespace vetlis {

QString ComPortSystemName(int comNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
#endif
}

namespace {

// "FTDI, FT232R USB UART, S/N A50285BI": what is known of the three.
QString DescriptionOf(const QSerialPortInfo& info)
{
    QStringList parts;
    if (!info.manufacturer().isEmpty())
        parts.append(info.manufacturer());
    if (!info.description().isEmpty() && info.description() != info.manufacturer())
        parts.append(info.description());
    if (!info.serialNumber().isEmpty())
        parts.append(QStringLiteral("S/N ") + info.serialNumber());
    return parts.join(QStringLiteral(", "));
}

} // namespace

QList<PortChoice> AvailablePorts()
{
    const QList<QSerialPortInfo> found = QSerialPortInfo::availablePorts();
    QList<PortChoice> ports;
    QStringList taken;
    for (int n = 1; n <= 4; ++n) {
        PortChoice com{QStringLiteral("COM%1").arg(n), ComPortSystemName(n), false, {}};
        for (const QSerialPortInfo& info : found) {
            if (info.systemLocation() == com.SystemName) {
                com.Present = true;
                com.Description = DescriptionOf(info);
            }
        }
        ports.append(com);
        taken.append(com.SystemName);
    }
    for (const QSerialPortInfo& info : found) {
        if (taken.contains(info.systemLocation()))
            continue;
        ports.append({info.portName(), info.systemLocation(), true, DescriptionOf(info)});
        taken.append(info.systemLocation());
    }
    return ports;
}

QString PortFromArgument(const QString& argument)
{
    static const QRegularExpression comName(QStringLiteral("^COM([1-4])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(argument);
    if (match.hasMatch())
        return ComPortSystemName(match.captured(1).toInt());
    return argument;
}

} // namespace vetlis
