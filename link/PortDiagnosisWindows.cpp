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

} // namespace vetlis
