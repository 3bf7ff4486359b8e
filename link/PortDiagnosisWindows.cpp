#include "PortDiagnosis.h"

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

QString NoPermissionAdvice()
{
    return {};
}

PortOpenDiagnosis DiagnosePortOpen(const QString&, QSerialPort::SerialPortError error, const QString& systemReason)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return {PortProblem::NoDevice, std::nullopt, {}};
    // Windows refuses a port another program has open as "access denied".
    case QSerialPort::PermissionError: return {PortProblem::Busy, std::nullopt, {}};
    default: return {PortProblem::Other, std::nullopt, systemReason};
    }
}

} // namespace vetlis
