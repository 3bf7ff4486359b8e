#pragma once

#include "PortError.h"

#include <QSerialPort>
#include <QString>

#include <optional>

namespace vetlis {

// The program holding a port, as its lock file names it.
struct PortHolder {
    qint64 Pid = 0;
    QString Name;
};

// The live program whose lock file (the kind Qt and the classic serial tools
// leave in /var/lock and its kin) holds device, if any.
std::optional<PortHolder> PortLockHolder(const QString& device);

// Removes a lock file of device's that holds nothing and has stood for a while:
// a program killed between making its lock and writing its process id into it
// leaves one, and Qt's serial port takes it for a live lock for ever. True
// when one was removed, so that opening the port is worth another try.
bool RemoveAbandonedLock(const QString& device);

// The device file a port name stands for: a path as it is, a bare name under /dev.
QString PortDevicePath(const QString& portName);

// The error for a port that would not open: tells a port held by another program
// from one the user may not open, one that does not exist and anything else.
// shownName is the name the person chose ("COM2"); it is shown next to the device.
PortError PortOpenError(const QString& shownName, const QString& portName,
                        QSerialPort::SerialPortError error, const QString& systemReason);

// The system's side of PortOpenError, one file per system.
struct PortOpenDiagnosis {
    PortProblem Problem = PortProblem::Other;
    std::optional<PortHolder> Holder;
    // The system's reason, for a problem of no known kind.
    QString Reason;
};
PortOpenDiagnosis DiagnosePortOpen(const QString& device, QSerialPort::SerialPortError error,
                                   const QString& systemReason);

// What the person can do about a port they may not open, where the system
// has a usual answer; empty elsewhere.
QString NoPermissionAdvice();

} // namespace vetlis
