#include "SerialCounter.h"

#include "FilePath.h"
#include "platform/Files.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace vetlis {

namespace {

QString SystemReason(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool SyncFolderOf(const QString& path)
{
    return files::SyncFolder(FilePath(QFileInfo(path).absolutePath()));
}

// A counter file holds one decimal number, a line end or spaces around it,
// and may keep a few lines after it (the identity of the list its numbers
// write); a counter of an earlier version is the number alone.
constexpr std::size_t CounterTextLength = 512;

std::optional<std::uint64_t> NumberInCounterText(const QByteArray& text)
{
    bool ok = false;
    const qsizetype end = text.indexOf('\n');
    const std::uint64_t number = (end < 0 ? text : text.left(end)).trimmed().toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(number) : std::nullopt;
}

// The counter's folder as the system has it and its own name: every run
// that names the counter by any path reaches the same lock, while the file
// itself may be gone.
std::string NameLockKey(const QString& name)
{
    const QFileInfo file(name);
    const QString place = QFileInfo(file.absolutePath()).canonicalFilePath() + QLatin1Char('/') + file.fileName();
    return "counter-" + QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha256).toHex().left(40).toStdString();
}

QByteArray KeyOf(const QByteArray& line)
{
    return line.left(line.indexOf(' '));
}

} // namespace

SerialCounter::~SerialCounter()
{
    if (fd_ >= 0)
        files::Close(fd_);
}

// A new counter holds its number from the moment it has its name.
QString SerialCounter::CreateWhole(const QString& name)
{
    const QFileInfo file(name);
    const QString beside = QDir(file.absolutePath())
                               .filePath(QStringLiteral(".%1.%2.new").arg(file.fileName()).arg(QCoreApplication::applicationPid()));
    const std::filesystem::path temporary = FilePath(beside);
    files::Remove(temporary);
    const int fd = files::Open(temporary, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0)
        return SystemReason(name);
    const QByteArray text = QByteArray::number(static_cast<qulonglong>(next_)) + '\n';
    const bool written = files::WriteAllAndSync(fd, std::string_view(text.constData(), text.size()));
    const int writeErrno = errno;
    files::Close(fd);
    if (!written || !files::PlaceNew(temporary, FilePath(name))) {
        const int placeErrno = written ? errno : writeErrno;
        files::Remove(temporary);
        errno = placeErrno;
        if (placeErrno == ENOSPC)
            return QStringLiteral("%1: the disk is full").arg(name);
        return placeErrno == EEXIST ? QStringLiteral("%1 was made by another program as this run made it").arg(name)
                                    : SystemReason(name);
    }
    if (!SyncFolderOf(name))
        return SystemReason(file.absolutePath());
    return {};
}

QString SerialCounter::UseFile(const QString& name)
{
    path_ = name;
    const QString inUse = QStringLiteral("%1 is in use by another vetlis-cli").arg(name);
    nameLock_ = std::make_unique<platform::NameLock>(NameLockKey(name));
    if (!nameLock_->Held())
        return inUse;
    const std::filesystem::path file = FilePath(name);
    // Opened for writing from the start: a counter that cannot be written is
    // refused now, not at the first chip, and never replaced by another file.
    fd_ = files::Open(file, O_RDWR);
    existed_ = fd_ >= 0;
    if (fd_ < 0 && errno == ENOENT) {
        // A name that is a link to nothing is not made into a counter.
        if (QFileInfo(name).isSymLink())
            return QStringLiteral("%1 is a link to a file that does not exist").arg(name);
        if (const QString error = CreateWhole(name); !error.isEmpty())
            return error;
        made_ = true;
        fd_ = files::Open(file, O_RDWR);
    }
    if (fd_ < 0)
        return SystemReason(name);
    const std::optional<files::FileStatus> status = files::StatusOf(fd_);
    identity_ = files::IdentityOf(fd_);
    if (!status || !identity_)
        return SystemReason(name);
    if (!status->Regular)
        return QStringLiteral("%1 is not a regular file").arg(name);
    switch (files::LockExclusive(fd_)) {
    case files::LockResult::Locked: break;
    case files::LockResult::HeldElsewhere: return inUse;
    case files::LockResult::Failed: return SystemReason(name);
    }
    char text[CounterTextLength] = {};
    const std::ptrdiff_t n = files::ReadAt(fd_, text, sizeof text, 0);
    const QByteArray held(text, std::max<std::ptrdiff_t>(n, 0));
    const std::optional<std::uint64_t> next = NumberInCounterText(held);
    if (!next)
        return QStringLiteral("%1 holds no serial number").arg(name);
    next_ = *next;
    if (const qsizetype end = held.indexOf('\n'); end >= 0)
        kept_ = held.mid(end + 1);
    if (!kept_.isEmpty() && !kept_.endsWith('\n'))
        return QStringLiteral("%1 is longer than a counter is or ends in the middle of a line").arg(name);
    if (next_ > largest_)
        return QStringLiteral("%1 holds %2, more than the serial number field takes (at most %3): no serial numbers left%4")
            .arg(name)
            .arg(static_cast<qulonglong>(next_))
            .arg(static_cast<qulonglong>(largest_))
            .arg(usedUpReason_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(usedUpReason_));
    return {};
}

void SerialCounter::RemoveIfMade()
{
    if (!made_ || !IsReachedAs(path_))
        return;
    if (files::Remove(FilePath(path_)))
        SyncFolderOf(path_);
    made_ = false;
}

bool SerialCounter::IsReachedAs(const QString& path) const
{
    return fd_ >= 0 && identity_ && files::IdentityOf(FilePath(path)) == identity_;
}

std::optional<std::uint64_t> SerialCounter::Reserve(QString& error)
{
    if (next_ > largest_) {
        error = usedUpReason_.isEmpty() ? QStringLiteral("no serial numbers left")
                                        : QStringLiteral("no serial numbers left: %1").arg(usedUpReason_);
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
    // Past the last number the counter holds one more than it, not a number that wrapped.
    const std::uint64_t after = largest_ - number < step_ ? largest_ + 1 : number + step_;
    if (fd_ >= 0 && !Store(after, error))
        return std::nullopt;
    next_ = after;
    return number;
}

std::optional<QByteArray> SerialCounter::Kept(const QByteArray& key) const
{
    for (const QByteArray& line : kept_.split('\n'))
        if (KeyOf(line) == key)
            return line;
    return std::nullopt;
}

QString SerialCounter::Keep(const QByteArray& line)
{
    QByteArray kept;
    for (const QByteArray& old : kept_.split('\n'))
        if (!old.isEmpty() && KeyOf(old) != KeyOf(line))
            kept += old + '\n';
    kept += line + '\n';
    if (QByteArray::number(static_cast<qulonglong>(next_)).size() + 1 + kept.size() > static_cast<qsizetype>(CounterTextLength))
        return QStringLiteral("%1: too much to keep beside the number").arg(path_);
    const QByteArray before = std::exchange(kept_, kept);
    QString error;
    if (fd_ >= 0 && !Store(next_, error)) {
        kept_ = before;
        return error;
    }
    return {};
}

// Rewritten in place, never replaced: the lock lives on the file. The number
// only grows, so the new text covers the old one whole; one write of a few
// bytes at the start of the file lands whole or not at all, and the file
// holds the old number or the new one.
bool SerialCounter::Store(std::uint64_t next, QString& error)
{
    const QByteArray text = QByteArray::number(static_cast<qulonglong>(next)) + '\n' + kept_;
    const std::uint64_t size = static_cast<std::uint64_t>(text.size());
    const std::size_t written = files::WriteAt(fd_, std::string_view(text.constData(), text.size()), 0);
    const int writeErrno = errno;
    std::optional<files::FileStatus> status;
    const bool stored = written == size && (status = files::StatusOf(fd_))
        && (status->Size <= size || files::Truncate(fd_, size)) && files::SyncFile(fd_);
    if (!stored)
        error = written < size && writeErrno == ENOSPC ? QStringLiteral("%1: the disk is full").arg(path_)
                                                       : SystemReason(path_);
    return stored;
}

std::optional<std::uint64_t> NextNumberInCounterFile(const QString& name)
{
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return NumberInCounterText(file.read(CounterTextLength));
}

} // namespace vetlis
