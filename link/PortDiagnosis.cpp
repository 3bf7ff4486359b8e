#include "PortDiagnosis.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vetlis {

namespace {

// "COM2 (/dev/ttyS1)", or the device alone when that is what was chosen.
QString PortLabel(const QString& shownName, const QString& device)
{
    if (shownName.isEmpty() || shownName == device)
        return device;
    return QStringLiteral("%1 (%2)").arg(shownName, device);
}

QString BusyText(const QString& port, const std::optional<PortHolder>& holder)
{
    if (holder)
        return QStringLiteral("Порт %1 занят другой программой: %2 (процесс %3). Закройте её и повторите.")
            .arg(port, holder->Name)
            .arg(holder->Pid);
    return QStringLiteral("Порт %1 занят другой программой. Закройте её и повторите.").arg(port);
}

QString NoPermissionText(const QString& port)
{
#ifdef Q_OS_LINUX
    return QStringLiteral("Нет прав на доступ к порту %1. Пользователь должен входить в группу dialout: "
                          "sudo usermod -aG dialout $USER, затем выйдите из системы и войдите снова.")
        .arg(port);
#else
    return QStringLiteral("Нет прав на доступ к порту %1.").arg(port);
#endif
}

QString NoDeviceText(const QString& port)
{
    return QStringLiteral("Порт %1 не найден: такого устройства в системе нет.").arg(port);
}

QString OtherText(const QString& port, const QString& reason)
{
    return QStringLiteral("Не могу открыть порт %1: %2").arg(port, reason);
}

#ifdef Q_OS_UNIX
// The folders Qt's serial port looks in for its lock files, in its order; the
// other programs that lock ports use the same ones.
const QStringList& LockFolders()
{
    static const QStringList folders{
        QStringLiteral("/var/lock"),       QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
    return folders;
}

bool ProcessAlive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

QString ProcessName(qint64 pid, const QByteArray& lockContents)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    // Qt's lock file names the program on its second line.
    return QString::fromLocal8Bit(lockContents.split('\n').value(1)).trimmed();
}

// A program that makes a lock writes its process id into it at once; an empty
// lock older than this was never finished.
constexpr qint64 UnfinishedLockAgeMs = 2000;

QString LockFileName(const QString& device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("/LCK..") + name;
}
#endif

} // namespace

bool RemoveAbandonedLock(const QString& device)
{
#ifdef Q_OS_UNIX
    bool removed = false;
    for (const QString& folder : LockFolders()) {
        const QFileInfo lock(folder + LockFileName(device));
        if (lock.isFile() && lock.size() == 0
            && lock.lastModified().msecsTo(QDateTime::currentDateTime()) > UnfinishedLockAgeMs)
            removed = QFile::remove(lock.filePath()) || removed;
    }
    return removed;
#else
    (void)device;
    return false;
#endif
}

QString PortDevicePath(const QString& portName)
{
#ifdef Q_OS_UNIX
    if (portName.startsWith(QLatin1Char('/')) || portName.startsWith(QLatin1String("./"))
        || portName.startsWith(QLatin1String("../")))
        return portName;
    return QStringLiteral("/dev/") + portName;
#else
    return portName;
#endif
}

std::optional<PortHolder> PortLockHolder(const QString& device)
{
#ifdef Q_OS_UNIX
    for (const QString& folder : LockFolders()) {
        QFile lock(folder + LockFileName(device));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // The holder's process id comes first: on a line of its own (Qt) or
        // padded to ten places (the classic text lock). A lock whose holder has
        // died holds nothing.
        const QByteArray contents = lock.read(4096);
        const qint64 pid = contents.simplified().split(' ').value(0).toLongLong();
        if (ProcessAlive(pid))
            return PortHolder{pid, ProcessName(pid, contents)};
    }
#else
    (void)device;
#endif
    return std::nullopt;
}

PortError PortOpenError(const QString& shownName, const QString& portName,
                        QSerialPort::SerialPortError error, const QString& systemReason)
{
    const QString device = PortDevicePath(portName);
    const QString port = PortLabel(shownName, device);
    const auto make = [](const QString& text, PortProblem problem) {
        return PortError(text.toStdString(), problem);
    };
#ifdef Q_OS_UNIX
    (void)error;
    const QByteArray path = QFile::encodeName(device);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return make(NoDeviceText(port), PortProblem::NoDevice);
    if (const auto holder = PortLockHolder(device))
        return make(BusyText(port, holder), PortProblem::Busy);
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EPERM))
        return make(NoPermissionText(port), PortProblem::NoPermission);
    // The device lets this user in and no lock file holds it: what opening it
    // says now decides. A device held in exclusive mode says "busy".
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return make(OtherText(port, systemReason), PortProblem::Other);
    }
    switch (errno) {
    case EBUSY:
        return make(BusyText(port, std::nullopt), PortProblem::Busy);
    case EACCES:
    case EPERM:
        return make(NoPermissionText(port), PortProblem::NoPermission);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return make(NoDeviceText(port), PortProblem::NoDevice);
    default:
        return make(OtherText(port, QString::fromLocal8Bit(std::strerror(errno))), PortProblem::Other);
    }
#else
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return make(NoDeviceText(port), PortProblem::NoDevice);
    case QSerialPort::PermissionError:
        // Windows refuses a port another program has open as "access denied".
        return make(BusyText(port, std::nullopt), PortProblem::Busy);
    default:
        return make(OtherText(port, systemReason), PortProblem::Other);
    }
#endif
}

} // namespace vetlis
