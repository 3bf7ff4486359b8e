#include "SerialCounter.h"

#include <QByteArray>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vetlis {

namespace {

QString SystemReason(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The file the name leads to, so that every name of one counter (a link to it,
// a path through a linked folder) shares its lock and the file itself is
// replaced, never the link in front of it. Empty for a link that leads nowhere.
QString RealPath(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    if (info.isSymLink())
        return {};
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

SerialCounter::~SerialCounter()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SerialCounter::UseFile(const QString& name)
{
    const QString path = RealPath(name);
    if (path.isEmpty())
        return QStringLiteral("%1 is a link to a file that does not exist").arg(name);
    const QByteArray lockName = (path + QStringLiteral(".lock")).toLocal8Bit();
    lockFd_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0)
        return SystemReason(path + QStringLiteral(".lock"));
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK
            ? QStringLiteral("%1 is in use by another vetlis-cli").arg(path)
            : SystemReason(path + QStringLiteral(".lock"));
    path_ = path;

    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? QString() : SystemReason(path);
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    bool ok = false;
    const std::uint64_t next = n > 0 ? QByteArray(text, n).trimmed().toULongLong(&ok) : 0;
    if (!ok)
        return QStringLiteral("%1 holds no serial number").arg(path);
    next_ = next;
    return {};
}

std::optional<std::uint64_t> SerialCounter::Reserve(QString& error)
{
    if (next_ > largest_) {
        error = QStringLiteral("no serial numbers left");
        return std::nullopt;
    }
    const std::uint64_t number = next_;
    if (!path_.isEmpty() && !Store(number + 1, error))
        return std::nullopt;
    next_ = number + 1;
    return number;
}

// Written beside the file, synced, renamed over it and the folder synced: the
// file holds the old number or the new one, never a torn one.
bool SerialCounter::Store(std::uint64_t next, QString& error)
{
    const QByteArray target = path_.toLocal8Bit();
    const QByteArray temporary = target + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = SystemReason(path_ + QStringLiteral(".new"));
        return false;
    }
    const bool written = WriteAll(fd, QByteArray::number(static_cast<qulonglong>(next)) + '\n') && ::fsync(fd) == 0;
    if (!written)
        error = SystemReason(path_ + QStringLiteral(".new"));
    ::close(fd);
    const bool renamed = written && ::rename(temporary.constData(), target.constData()) == 0;
    if (written && !renamed)
        error = SystemReason(path_);
    if (!renamed) {
        ::unlink(temporary.constData());
        return false;
    }
    const QByteArray folder = QFileInfo(path_).absolutePath().toLocal8Bit();
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dirFd >= 0 && ::fsync(dirFd) == 0;
    if (!synced)
        error = SystemReason(QFileInfo(path_).absolutePath());
    if (dirFd >= 0)
        ::close(dirFd);
    return synced;
}

} // namespace vetlis
