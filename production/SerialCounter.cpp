#include "SerialCounter.h"

#include "image/PlatformFiles.h"

#include <QByteArray>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vetlis {

namespace {

QString SystemReason(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool SyncFolderOf(const QString& path)
{
    return files::SyncFolder(QFileInfo(path).absolutePath().toStdString());
}

} // namespace

SerialCounter::~SerialCounter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString SerialCounter::UseFile(const QString& name)
{
    path_ = name;
    const QByteArray file = name.toLocal8Bit();
    // Opened for writing from the start: a counter that cannot be written is
    // refused now, not at the first chip, and never replaced by another file.
    fd_ = ::open(file.constData(), O_RDWR | O_CLOEXEC);
    existed_ = fd_ >= 0;
    if (fd_ < 0 && errno == ENOENT)
        fd_ = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return errno == EEXIST ? QStringLiteral("%1 is a link to a file that does not exist").arg(name)
                               : SystemReason(name);
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        return SystemReason(name);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(name);
    switch (files::LockExclusive(fd_)) {
    case files::LockResult::Locked: break;
    case files::LockResult::HeldElsewhere: return QStringLiteral("%1 is in use by another vetlis-cli").arg(name);
    case files::LockResult::Failed: return SystemReason(name);
    }
    QString error;
    if (!existed_) {
        if (!Store(next_, error) || !SyncFolderOf(name))
            return error.isEmpty() ? SystemReason(QFileInfo(name).absolutePath()) : error;
        return {};
    }
    char text[32] = {};
    const std::ptrdiff_t n = files::ReadAt(fd_, text, sizeof text - 1, 0);
    bool ok = false;
    const std::uint64_t next = n > 0 ? QByteArray(text, n).trimmed().toULongLong(&ok) : 0;
    if (!ok)
        return QStringLiteral("%1 holds no serial number").arg(name);
    next_ = next;
    if (next_ > largest_)
        return QStringLiteral("%1 holds %2, more than the serial number field takes (at most %3): no serial numbers left")
            .arg(name)
            .arg(static_cast<qulonglong>(next_))
            .arg(static_cast<qulonglong>(largest_));
    return {};
}

bool SerialCounter::IsReachedAs(const QString& path) const
{
    struct stat named {};
    struct stat open {};
    return fd_ >= 0 && ::stat(path.toLocal8Bit().constData(), &named) == 0 && ::fstat(fd_, &open) == 0
        && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

std::optional<std::uint64_t> SerialCounter::Reserve(QString& error)
{
    if (next_ > largest_) {
        error = QStringLiteral("no serial numbers left");
        return std::nullopt;
    }
    // A counter deleted or replaced under a run would let the next run start
    // again at its START while this one counts on.
    if (fd_ >= 0 && !IsReachedAs(path_)) {
        error = QStringLiteral("%1 is no longer the counter this run opened (deleted or replaced): no number is given "
                               "from it")
                    .arg(path_);
        return std::nullopt;
    }
    const std::uint64_t number = next_;
    if (fd_ >= 0 && !Store(number + 1, error))
        return std::nullopt;
    next_ = number + 1;
    return number;
}

// Rewritten in place, never replaced: the lock lives on the file. The number
// only grows, so the new text covers the old one whole; one write of a few
// bytes at the start of the file lands whole or not at all, and the file
// holds the old number or the new one.
bool SerialCounter::Store(std::uint64_t next, QString& error)
{
    const QByteArray text = QByteArray::number(static_cast<qulonglong>(next)) + '\n';
    const ssize_t written = ::pwrite(fd_, text.constData(), static_cast<std::size_t>(text.size()), 0);
    struct stat status {};
    const bool stored = written == text.size() && ::fstat(fd_, &status) == 0
        && (status.st_size <= text.size() || ::ftruncate(fd_, text.size()) == 0) && files::SyncFile(fd_);
    if (!stored)
        error = written >= 0 && written < text.size() ? QStringLiteral("%1: the disk is full").arg(path_)
                                                       : SystemReason(path_);
    return stored;
}

} // namespace vetlis
