/*
 * Keeps a production log as a CSV file that grows from run to run, one row per chip. Opening
 * creates the file if needed and writes the column names only when it is empty; each later row is
 * built from a ChipLogLine and goes through the same write and sync as the header. The descriptor
 * is held until the object is destroyed, and opening must have succeeded before a row is appended.
 */
#include "ProductionLog.h"

#include <QDateTime>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vetlis {

namespace {

// The order must match the field list in Append, because the rows carry no names of their own.
const QString Header =
    QStringLiteral("time,port,programmer,family,size,image_crc32,serial,result,seconds");

QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled, so a"b is stored as "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString LocalTimeWithOffset()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    // The sign is printed apart, so the arithmetic uses the magnitude: -12600 s gives 210 minutes,
    // shown as -03:30.
    const int minutes = std::abs(offset) / 60;
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

} // namespace

ProductionLog::~ProductionLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString ProductionLog::Open(const QString& path)
{
    fd_ = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (status.st_size == 0 && !WriteLine(Header))
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

bool ProductionLog::Append(const ChipLogLine& line)
{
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
    };
    return WriteLine(fields.join(QLatin1Char(',')));
}

bool ProductionLog::WriteLine(const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    // One write per line: with O_APPEND a line is never interleaved with another's.
    qsizetype done = 0;
    // A write may take only part of the line; the loop goes on from the first byte not yet
    // written.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    // True therefore means the row was also synced, not merely handed to the kernel.
    return ::fsync(fd_) == 0;
}

} // namespace vetlis
