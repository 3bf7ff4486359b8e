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

QList<PortChoice> AvailablePorts()
{
    QList<PortChoice> ports;
    QStringList taken;
    for (int n = 1; n <= 4; ++n) {
        ports.append({QStringLiteral("COM%1").arg(n), ComPortSystemName(n)});
        taken.append(ComPortSystemName(n));
    }
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (taken.contains(info.systemLocation()))
            continue;
        ports.append({info.portName(), info.systemLocation()});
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
