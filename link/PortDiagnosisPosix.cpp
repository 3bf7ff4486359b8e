#include "PortDiagnosis.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vetlis {

namespace {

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

} // namespace

bool RemoveAbandonedLock(const QString& device)
{
    bool removed = false;
    for (const QString& folder : LockFolders()) {
        const QFileInfo lock(folder + LockFileName(device));
        if (lock.isFile() && lock.size() == 0
            && lock.lastModified().msecsTo(QDateTime::currentDateTime()) > UnfinishedLockAgeMs)
            removed = QFile::remove(lock.filePath()) || removed;
    }
    return removed;
}

QString PortDevicePath(const QString& portName)
{
    if (portName.startsWith(QLatin1Char('/')) || portName.startsWith(QLatin1String("./"))
        || portName.startsWith(QLatin1String("../")))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

std::optional<PortHolder> PortLockHolder(const QString& device)
{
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
    return std::nullopt;
}

QString NoPermissionAdvice()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("Пользователь должен входить в группу dialout: "
                          "sudo usermod -aG dialout $USER, затем выйдите из системы и войдите снова.");
#else
    return {};
#endif
}

std::optional<QString> NeverAProgrammer(const QString& portName)
{
    if (portName.isEmpty())
        return QStringLiteral("укажите порт программатора");
    const QByteArray path = QFile::encodeName(PortDevicePath(portName));
    struct stat info {};
    // A port that is not there yet may be plugged in later.
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("это папка");
    if (S_ISREG(info.st_mode))
        return QStringLiteral("это обычный файл");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("это именованный канал");
    if (!S_ISCHR(info.st_mode))
        return QStringLiteral("это не последовательный порт");
    // The system's list of devices says which class a device is of: every
    // serial port is a terminal. Pseudo-terminals are not in the list, and
    // systems without one have nothing to say; the port's opening tells then.
    const QFileInfo entry(QStringLiteral("/sys/dev/char/%1:%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev)));
    if (entry.exists() && !entry.canonicalFilePath().contains(QLatin1String("/tty/")))
        return QStringLiteral("это устройство, но не последовательный порт");
    return std::nullopt;
}

namespace {

// A pseudo-terminal's number goes to the next one opened the moment it
// closes, so by its name alone a job's claim on a terminal that is gone would
// refuse the next program's new one: a terminal is claimed as the one it is,
// known by when its node was made (to the clock's tick: a terminal made in
// the tick its number was let go in would still be taken for the old one).
QString ClaimName(const QString& path)
{
    if (!path.startsWith(QLatin1String("/dev/pts/")))
        return path;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return path;
    return QStringLiteral("%1@%2.%3").arg(path).arg(info.st_ctim.tv_sec).arg(info.st_ctim.tv_nsec);
}

} // namespace

QStringList ClaimedNames(const QString& portName)
{
    const QFileInfo port(PortDevicePath(portName));
    QStringList names{ClaimName(port.absoluteFilePath())};
    const QString device = port.canonicalFilePath();
    if (!device.isEmpty() && device != port.absoluteFilePath())
        names.append(ClaimName(device));
    return names;
}

PortOpenDiagnosis DiagnosePortOpen(const QString& device, const QString& systemReason)
{
    const QByteArray path = QFile::encodeName(device);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return {PortProblem::NoDevice, std::nullopt, {}};
    if (const auto holder = PortLockHolder(device))
        return {PortProblem::Busy, holder, {}};
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EPERM))
        return {PortProblem::NoPermission, std::nullopt, {}};
    // The device lets this user in and no lock file holds it: what opening it
    // says now decides. A device held in exclusive mode says "busy".
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {PortProblem::Other, std::nullopt, systemReason};
    }
    switch (errno) {
    case EBUSY: return {PortProblem::Busy, std::nullopt, {}};
    case EACCES:
    case EPERM: return {PortProblem::NoPermission, std::nullopt, {}};
    case ENOENT:
    case ENODEV:
    case ENXIO: return {PortProblem::NoDevice, std::nullopt, {}};
    default: return {PortProblem::Other, std::nullopt, QString::fromLocal8Bit(std::strerror(errno))};
    }
}

} // namespace vetlis
