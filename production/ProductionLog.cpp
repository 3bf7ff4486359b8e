#include "ProductionLog.h"

#include "FilePath.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>

namespace vetlis {

namespace {

const QString Header =
    QStringLiteral("time,port,programmer,family,size,image_crc32,serial,result,seconds,field_bytes");
// A log begun by an earlier version has no field_bytes column; its lines are read all the same.
const QString EarlierHeader = QStringLiteral("time,port,programmer,family,size,image_crc32,serial,result,seconds");

QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString LocalTimeWithOffset()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

// A CSV line as the log writes it: fields quoted only when they must be.
QStringList SplitCsv(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
            field += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

} // namespace

ProductionLog::~ProductionLog()
{
    if (fd_ >= 0)
        files::Close(fd_);
}

QString ProductionLog::Open(const QString& path)
{
    path_ = path;
    const std::filesystem::path name = FilePath(path);
    // Read access only serves the check of the last line and the reading back;
    // a log the user may only append to is still taken.
    fd_ = files::Open(name, O_RDWR | O_APPEND | O_CREAT | O_EXCL | files::OpenWithoutWaiting);
    made_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST)
        fd_ = files::Open(name, O_RDWR | O_APPEND | O_CREAT | files::OpenWithoutWaiting);
    readable_ = fd_ >= 0;
    if (fd_ < 0 && errno == EACCES)
        fd_ = files::Open(name, O_WRONLY | O_APPEND | O_CREAT | files::OpenWithoutWaiting);
    if (fd_ < 0)
        return Reason();
    const std::optional<files::FileStatus> status = files::StatusOf(fd_);
    identity_ = files::IdentityOf(fd_);
    if (!status || !identity_)
        return Reason();
    // Nothing is written to a pipe, a terminal or a device: only a file keeps records.
    if (!status->Regular)
        return QStringLiteral("%1 is not a regular file").arg(path);
    // Two runs on one log would each check it only against their own counter.
    switch (files::LockExclusive(fd_)) {
    case files::LockResult::Locked: break;
    case files::LockResult::HeldElsewhere: return QStringLiteral("%1 is in use by another vetlis-cli").arg(path);
    case files::LockResult::Failed: return Reason();
    }
    if (status->Size == 0 && !WriteLine(Header))
        return Reason();
    // A line cut short by a crash gets its end, so the next record starts a
    // line of its own.
    char last = '\n';
    if (readable_ && status->Size > 0 && files::ReadAt(fd_, &last, 1, status->Size - 1) != 1)
        return Reason();
    if (last != '\n' && !WriteBytes("\n"))
        return Reason();
    return {};
}

void ProductionLog::RemoveIfMade()
{
    if (made_ && fd_ >= 0 && identity_ && files::IdentityOf(FilePath(path_)) == identity_)
        files::Remove(FilePath(path_));
    made_ = false;
}

QString ProductionLog::Reason() const
{
    return QStringLiteral("%1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
}

bool ProductionLog::ReadBack(const std::function<void(const ChipLogLine&)>& take) const
{
    QFile file(path_);
    if (!readable_ || !file.open(QIODevice::ReadOnly))
        return false;
    // Only the header is passed over: a log cut by copytruncate starts with a record.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line == Header || line == EarlierHeader || line.isEmpty())
            continue;
        const QStringList fields = SplitCsv(line);
        if (fields.size() != 9 && fields.size() != 10)
            continue;
        ChipLogLine entry;
        entry.Port = fields[1];
        entry.Programmer = fields[2];
        entry.Family = fields[3];
        entry.Size = fields[4];
        bool ok = false;
        const qulonglong serial = fields[6].toULongLong(&ok);
        if (ok)
            entry.Serial = serial;
        entry.Result = fields[7];
        take(entry);
    }
    return true;
}

// Renamed away (logrotate) or deleted: the lines go on in a new log at the
// log's name, headed and locked; the old file keeps what it holds.
QString ProductionLog::FollowName()
{
    if (identity_ && files::IdentityOf(FilePath(path_)) == identity_)
        return {};
    const int previous = std::exchange(fd_, -1);
    const std::optional<files::FileIdentity> previousIdentity = identity_;
    const QString error = Open(path_);
    if (!error.isEmpty()) {
        if (fd_ >= 0)
            files::Close(fd_);
        fd_ = previous;
        identity_ = previousIdentity;
        return error;
    }
    files::Close(previous);
    return {};
}

QString ProductionLog::Append(const ChipLogLine& line)
{
    if (const QString error = FollowName(); !error.isEmpty())
        return error;
    const QStringList fields = {
        LocalTimeWithOffset(),
        CsvField(line.Port),
        CsvField(line.Programmer),
        line.Family,
        line.Size,
        QStringLiteral("%1").arg(line.ImageCrc, 8, 16, QLatin1Char('0')),
        line.Serial ? QString::number(static_cast<qulonglong>(*line.Serial)) : QString(),
        CsvField(line.Result),
        QString::number(line.Seconds, 'f', 2),
        line.FieldBytes,
    };
    return WriteLine(fields.join(QLatin1Char(','))) ? QString() : Reason();
}

bool ProductionLog::WriteLine(const QString& text)
{
    return WriteBytes((text + QLatin1Char('\n')).toUtf8());
}

bool ProductionLog::WriteBytes(const QByteArray& bytes)
{
    // One write per line: with O_APPEND a line is never interleaved with another's.
    const QByteArray line = partLineLeft_ ? '\n' + bytes : bytes;
    const std::size_t written = files::WriteAll(fd_, std::string_view(line.constData(), line.size()));
    if (written < static_cast<std::size_t>(line.size())) {
        DropPartOfLine(static_cast<qsizetype>(written));
        return false;
    }
    partLineLeft_ = false;
    return files::SyncFile(fd_);
}

// A full disk can take half a line: that half is taken back, so the file
// still ends on a whole line and the failure is reported with errno intact.
// Where the half cannot be taken back, the next line ends it first, so that
// no record runs into another.
void ProductionLog::DropPartOfLine(qsizetype written)
{
    const int savedErrno = errno;
    const std::uint64_t part = static_cast<std::uint64_t>(written);
    const std::optional<files::FileStatus> status = part > 0 ? files::StatusOf(fd_) : std::nullopt;
    if (status && status->Size >= part && !files::Truncate(fd_, status->Size - part))
        partLineLeft_ = true;
    errno = savedErrno;
}

} // namespace vetlis
