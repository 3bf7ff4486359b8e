#include "PortDiagnosis.h"

#include <QFileInfo>

namespace vetlis {

// Windows keeps no lock files: a port is held by the program that has it open.
bool RemoveAbandonedLock(const QString&)
{
    return false;
}

QString PortDevicePath(const QString& portName)
{
    return portName;
}

std::optional<PortHolder> PortLockHolder(const QString&)
{
    return std::nullopt;
}

// A COM port is a device name, not a file: only a name that is none, or one
// that leads to a file or a folder, is known never to be a port.
std::optional<QString> NeverAProgrammer(const QString& portName)
{
    if (portName.isEmpty())
        return QStringLiteral("укажите порт программатора");
    if (!portName.contains(QLatin1Char('/')) && !portName.contains(QLatin1Char('\\')))
        return std::nullopt;
    const QFileInfo file(portName);
    if (file.isDir())
        return QStringLiteral("это папка");
    if (file.isFile())
        return QStringLiteral("это обычный файл");
    return std::nullopt;
}

// "com3" and "\\.\COM3" are one port.
QStringList ClaimedNames(const QString& portName)
{
    QString name = portName.toUpper();
    if (name.startsWith(QLatin1String("\\\\.\\")))
        name = name.mid(4);
    return {name};
}

QString NoPermissionAdvice()
{
    return {};
}

} // namespace vetlis
