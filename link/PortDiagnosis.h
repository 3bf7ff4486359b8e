#pragma once

#include "PortError.h"

#include <QString>
#include <QStringList>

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

// Why a port would not open: a port held by another program, one the user may
// not open, one that does not exist, or anything else.
struct PortOpenDiagnosis {
    PortProblem Problem = PortProblem::Other;
    std::optional<PortHolder> Holder;
    // The system's reason, for a problem of no known kind.
    QString Reason;
};

// The error shown for a port that would not open. shownName is the name the
// person chose ("COM2"); it is shown next to the device.
PortError PortOpenError(const QString& shownName, const QString& portName, const PortOpenDiagnosis& diagnosis);

// Where the port is a device file (POSIX systems): what opening it failed on,
// found by looking at the device afresh, since QSerialPort calls a port held
// through another program's lock file "no permission". The Windows port tells
// the kinds apart itself.
PortOpenDiagnosis DiagnosePortOpen(const QString& device, const QString& systemReason);

// Why a port name can never lead to a programmer (an empty name, a plain
// file, a folder, a named pipe, a device that is no serial port); none for a
// name that may, a port not there yet among them. Told at a job's start, so
// that a mistyped name is not waited on as a programmer unplugged.
std::optional<QString> NeverAProgrammer(const QString& portName);

// The error shown for such a name, why being what NeverAProgrammer said.
PortError NeverAProgrammerError(const QString& shownName, const QString& portName, const QString& why);

// The names a claim on the port goes by: the port as named, and the device
// the name leads to now when that is another name for it.
QStringList ClaimedNames(const QString& portName);

// What the person can do about a port they may not open, where the system
// has a usual answer; empty elsewhere.
QString NoPermissionAdvice();

} // namespace vetlis
