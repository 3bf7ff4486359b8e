#include "PortClaim.h"

#include "PortDiagnosis.h"

#include "platform/Files.h"
#include "platform/PortLocks.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace vetlis {

namespace {

// Longer names than this are made short by their hash, so the file's name
// stays within what every file system allows.
constexpr qsizetype LongestLockName = 180;

std::filesystem::path LockPath(const std::filesystem::path& folder, const QString& name)
{
    QByteArray encoded = QUrl::toPercentEncoding(name);
    if (encoded.size() > LongestLockName)
        encoded = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder / ("vetlis-port-" + encoded.toStdString() + ".lock");
}

QString ThisProgram()
{
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? QStringLiteral("vetlis") : name;
}

// The holder writes its process id and name into the lock once it has it.
std::optional<PortHolder> HolderOf(int fd)
{
    char text[256] = {};
    const std::ptrdiff_t got = files::ReadAt(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return std::nullopt;
    const QString said = QString::fromUtf8(text, static_cast<qsizetype>(got)).trimmed();
    const qsizetype space = said.indexOf(QLatin1Char(' '));
    const qint64 pid = said.left(space).toLongLong();
    if (pid <= 0 || space < 0)
        return std::nullopt;
    return PortHolder{pid, said.mid(space + 1)};
}

void SayHolder(int fd)
{
    const std::string said =
        (QString::number(QCoreApplication::applicationPid()) + QLatin1Char(' ') + ThisProgram() + QLatin1Char('\n'))
            .toStdString();
    // A lock made by another user may not be written: it holds all the same.
    if (files::Truncate(fd, 0))
        files::WriteAt(fd, said, 0);
}

PortError CannotClaim(const QString& shownName, const QString& portName, const QString& why)
{
    return PortOpenError(shownName, portName, {PortProblem::Other, std::nullopt, why});
}

// The lock on one of the port's names, held by the descriptor returned.
int LockName(const std::filesystem::path& folder, const QString& name, const QString& portName,
             const QString& shownName)
{
    const std::filesystem::path path = LockPath(folder, name);
    int fd = files::Open(path, O_RDWR | O_CREAT);
    const bool writable = fd >= 0;
    if (!writable)
        fd = files::Open(path, O_RDONLY);
    if (fd >= 0) {
        switch (files::LockExclusive(fd)) {
        case files::LockResult::Locked:
            if (writable)
                SayHolder(fd);
            return fd;
        case files::LockResult::HeldElsewhere: {
            const std::optional<PortHolder> holder = HolderOf(fd);
            files::Close(fd);
            throw PortOpenError(shownName, portName, {PortProblem::Busy, holder, {}});
        }
        case files::LockResult::Failed: break;
        }
    }
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0)
        files::Close(fd);
    throw CannotClaim(shownName, portName,
                      QStringLiteral("блокировка %1: %2").arg(QString::fromStdString(path.string()), why));
}

} // namespace

PortClaim::PortClaim(const QString& portName, const QString& shownName)
{
    if (const std::optional<QString> never = NeverAProgrammer(portName))
        throw NeverAProgrammerError(shownName, portName, *never);
    const std::filesystem::path folder = platform::PortLockFolder();
    if (folder.empty())
        throw CannotClaim(shownName, portName, QStringLiteral("нет папки для блокировок портов"));
    try {
        for (const QString& name : ClaimedNames(portName))
            locks_.push_back(LockName(folder, name, portName, shownName));
    } catch (...) {
        for (const int fd : locks_)
            files::Close(fd);
        throw;
    }
}

// The files stay: removing one could let a second job lock a new file of the
// same name while the first still holds the old.
PortClaim::~PortClaim()
{
    for (const int fd : locks_)
        files::Close(fd);
}

} // namespace vetlis
