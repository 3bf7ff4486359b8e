#include "OutcomeSpool.h"

#include "image/PlatformFiles.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vetlis {

namespace {

QString SystemReason(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool WriteAllAndSync(int fd, const QByteArray& bytes)
{
    return files::WriteAllAndSync(fd, std::string_view(bytes.constData(), bytes.size()));
}

bool SyncFolderOf(const QString& file)
{
    return files::SyncFolder(QFileInfo(file).absolutePath().toStdString());
}

const char* const Fields[] = {"space", "serial", "key", "finished", "host", "port", "programmer",
                              "family", "size", "crc", "result", "seconds"};

QString* FieldOf(OutcomeRow& row, int i)
{
    QString* fields[] = {&row.NumberSpace, &row.Serial, &row.Key,  &row.FinishedAt, &row.Host,   &row.Port,
                         &row.Programmer,  &row.Family, &row.Size, &row.ImageCrc,   &row.Result, &row.Seconds};
    return fields[i];
}

QByteArray LineOf(OutcomeRow row)
{
    QJsonObject object;
    for (int i = 0; i < int(std::size(Fields)); ++i) {
        const QString* field = FieldOf(row, i);
        object.insert(QLatin1String(Fields[i]), field->isNull() ? QJsonValue() : QJsonValue(*field));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<OutcomeRow> RowOf(const QByteArray& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    OutcomeRow row;
    for (int i = 0; i < int(std::size(Fields)); ++i) {
        const QJsonValue value = object.value(QLatin1String(Fields[i]));
        if (value.isString())
            *FieldOf(row, i) = value.toString();
        else if (!value.isNull())
            return std::nullopt;
    }
    return row;
}

} // namespace

int OutcomeSpool::Lock(QString& error) const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const QString lockPath = path_ + QStringLiteral(".lock");
    const int fd = ::open(lockPath.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = SystemReason(lockPath);
        return -1;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = SystemReason(lockPath);
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

QString OutcomeSpool::Append(const OutcomeRow& row)
{
    QString error;
    const FileDescriptor lock(Lock(error));
    if (lock.get() < 0)
        return error;
    const QByteArray name = path_.toLocal8Bit();
    const FileDescriptor file(::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (file.get() < 0 || !WriteAllAndSync(file.get(), LineOf(row)) || !SyncFolderOf(path_))
        return SystemReason(path_);
    return {};
}

int OutcomeSpool::Drain(const std::function<bool(const OutcomeRow&)>& write, QString& error)
{
    const FileDescriptor lock(Lock(error));
    if (lock.get() < 0)
        return -1;
    const QByteArray name = path_.toLocal8Bit();
    QByteArray contents;
    {
        const FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0) {
            if (errno == ENOENT)
                return 0;
            error = SystemReason(path_);
            return -1;
        }
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = SystemReason(path_);
                return -1;
            }
            if (n == 0)
                break;
            contents.append(buffer, n);
        }
    }
    // A line without its end was cut short by a crash before it was synced,
    // so its chip was never counted: it is dropped with the rewrite.
    QByteArrayList lines = contents.split('\n');
    lines.removeLast();

    QByteArray kept;
    int left = 0;
    bool writing = true;
    bool anyWritten = false;
    for (const QByteArray& line : lines) {
        const std::optional<OutcomeRow> row = RowOf(line);
        if (writing && row && write(*row)) {
            anyWritten = true;
            continue;
        }
        writing = writing && !row.has_value();
        kept += line + '\n';
        ++left;
    }
    if (!anyWritten && kept.size() == contents.size())
        return left;
    if (kept.isEmpty()) {
        if (::unlink(name.constData()) != 0 || !SyncFolderOf(path_)) {
            error = SystemReason(path_);
            return -1;
        }
        return 0;
    }
    const QByteArray temporary = name + ".new";
    const FileDescriptor file(::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (file.get() < 0 || !WriteAllAndSync(file.get(), kept)
        || ::rename(temporary.constData(), name.constData()) != 0 || !SyncFolderOf(path_)) {
        error = SystemReason(path_);
        ::unlink(temporary.constData());
        return -1;
    }
    return left;
}

} // namespace vetlis
