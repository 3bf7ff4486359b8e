/*
 * Keeps outcome rows in a file, one JSON object per line, until a caller's write function accepts
 * them. Append adds a line and syncs it; Drain offers the lines in order and rewrites the file
 * with those that remain. Both hold the same lock for their whole work, so stations or threads
 * sharing a spool take turns, while Peek reads without it. LineOf and RowOf translate between rows
 * and lines through one table of field names. Failures travel through errno, which SystemReason
 * turns into text.
 */
#include "OutcomeSpool.h"

#include "platform/Files.h"
#include "production/FilePath.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>

namespace vetlis {

namespace {

// Reads errno, so it must be called before another system call can change it.
QString SystemReason(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// Closes its descriptor at the end of the scope. For the lock file this is also what ends the
// lock, so the lock is declared before the files it guards and outlives them.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            files::Close(fd_);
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

// A file's new, changed or removed name survives a power cut only once its folder is synced too;
// syncing the file alone covers its contents.
bool SyncFolderOf(const QString& file)
{
    return files::SyncFolder(FilePath(QFileInfo(file).absolutePath()));
}

// The system's calls below report through errno, and so do these.
bool Succeeded(const std::error_code& error)
{
    if (error)
        errno = error.value();
    return !error;
}

// The names in the file, in the order of FieldOf's pointers: a new field goes into both at the
// same place. Renaming one makes lines already spooled read as null there.
const char* const Fields[] = {"space", "serial", "key", "finished", "host", "port", "programmer",
                              "family", "size", "crc", "result", "seconds", "clock_offset_ms", "field_bytes"};

QString* FieldOf(OutcomeRow& row, int i)
{
    QString* fields[] = {&row.NumberSpace, &row.Serial, &row.Key,      &row.FinishedAt, &row.Host,
                         &row.Port,        &row.Programmer, &row.Family, &row.Size, &row.ImageCrc,
                         &row.Result,      &row.Seconds,    &row.ClockOffsetMs, &row.FieldBytes};
    return fields[i];
}

// Beside the row's fields; a reader of rows passes it by.
const QLatin1String DatabaseField("database");
const QLatin1String ServerField("server");

// Takes the row by value because FieldOf needs one it may change. A null field is written as null
// and an empty one as "", so the two stay apart. Compact JSON escapes line breaks inside a text,
// which keeps a row on one line.
QByteArray LineOf(OutcomeRow row, const QString& database, const QString& server)
{
    QJsonObject object;
    if (!database.isEmpty())
        object.insert(DatabaseField, database);
    if (!server.isEmpty())
        object.insert(ServerField, server);
    for (int i = 0; i < int(std::size(Fields)); ++i) {
        const QString* field = FieldOf(row, i);
        object.insert(QLatin1String(Fields[i]), field->isNull() ? QJsonValue() : QJsonValue(*field));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Nothing when the line is not a JSON object or a field holds something other than text or null.
// Drain keeps such a line instead of losing it.
std::optional<OutcomeRow> RowOf(const QByteArray& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    OutcomeRow row;
    for (int i = 0; i < int(std::size(Fields)); ++i) {
        const QJsonValue value = object.value(QLatin1String(Fields[i]));
        // A field that a line of an earlier version does not have is null.
        if (value.isString())
            *FieldOf(row, i) = value.toString();
        else if (!value.isNull() && !value.isUndefined())
            return std::nullopt;
    }
    return row;
}

} // namespace

// The lock is on a file of its own because Drain removes or replaces the spool: a lock on the
// spool itself would stay with the old file while others opened the new one. Waits for the current
// holder; the caller closes the descriptor returned.
int OutcomeSpool::Lock(QString& error) const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const QString lockPath = path_ + QStringLiteral(".lock");
    const int fd = files::Open(FilePath(lockPath), O_RDWR | O_CREAT);
    if (fd < 0) {
        error = SystemReason(lockPath);
        return -1;
    }
    if (!files::WaitForExclusiveLock(fd)) {
        error = SystemReason(lockPath);
        files::Close(fd);
        return -1;
    }
    return fd;
}

// An empty result means that the line and the file's name in its folder are both synced.
QString OutcomeSpool::Append(const OutcomeRow& row)
{
    QString error;
    const FileDescriptor lock(Lock(error));
    if (lock.get() < 0)
        return error;
    const FileDescriptor file(files::Open(FilePath(path_), O_WRONLY | O_APPEND | O_CREAT));
    if (file.get() < 0 || !WriteAllAndSync(file.get(), LineOf(row, database_, server_)) || !SyncFolderOf(path_))
        return SystemReason(path_);
    return {};
}

// Counts the complete lines, readable or not, and takes the names from the first line that has a
// database. A file that cannot be opened counts as no outcomes.
SpoolContents OutcomeSpool::Peek(const QString& path)
{
    SpoolContents contents;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return contents;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            break;
        ++contents.Outcomes;
        if (contents.Database.isEmpty()) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            contents.Database = object.value(DatabaseField).toString();
            contents.Server = object.value(ServerField).toString();
            contents.NumberSpace = object.value(QLatin1String("space")).toString();
        }
    }
    return contents;
}

// Returns how many lines stay, or -1 with the reason. A failure after rows were written can leave
// them in the file, so write must accept a row it has had before.
int OutcomeSpool::Drain(const std::function<bool(const OutcomeRow&)>& write, QString& error)
{
    const FileDescriptor lock(Lock(error));
    if (lock.get() < 0)
        return -1;
    const std::filesystem::path name = FilePath(path_);
    QByteArray contents;
    {
        const FileDescriptor file(files::Open(name, O_RDONLY));
        if (file.get() < 0) {
            if (errno == ENOENT)
                return 0;
            error = SystemReason(path_);
            return -1;
        }
        char buffer[65536];
        for (;;) {
            const auto offset = static_cast<std::uint64_t>(contents.size());
            const std::ptrdiff_t n = files::ReadAt(file.get(), buffer, sizeof buffer, offset);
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
    // The split gives one more element after the last line end: "a\nb\n" gives a, b and an empty
    // one, "a\nb" gives a and b. Dropping the last leaves the complete lines in both cases.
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
        // The first row that write refuses ends the writing, and the rest are kept in order; an
        // unreadable line is kept without ending it. With A, an unreadable X, B and C, where A is
        // accepted and B refused, X, B and C stay and left is 3.
        writing = writing && !row.has_value();
        kept += line + '\n';
        ++left;
    }
    // Equal sizes mean that no cut-off tail was dropped either, so the file can stay as it is.
    if (!anyWritten && kept.size() == contents.size())
        return left;
    if (kept.isEmpty()) {
        std::error_code removal;
        std::filesystem::remove(name, removal);
        if (!Succeeded(removal) || !SyncFolderOf(path_)) {
            error = SystemReason(path_);
            return -1;
        }
        return 0;
    }
    // The remaining lines are synced under another name in the same folder and then renamed over
    // the spool, so a crash leaves either the old file or the complete new one.
    std::filesystem::path temporary = name;
    temporary += ".new";
    bool replaced = false;
    {
        const FileDescriptor file(files::Open(temporary, O_WRONLY | O_CREAT | O_TRUNC));
        replaced = file.get() >= 0 && WriteAllAndSync(file.get(), kept);
    }
    std::error_code renaming;
    if (replaced)
        std::filesystem::rename(temporary, name, renaming);
    if (!replaced || !Succeeded(renaming) || !SyncFolderOf(path_)) {
        // Taken before the removal below, which may change errno.
        error = SystemReason(path_);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return -1;
    }
    return left;
}

} // namespace vetlis
