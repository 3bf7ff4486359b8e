/*
 * Keeps a list of files beside the folder that holds them, so that a file that appears, vanishes
 * or changes unasked is noticed. Add writes a file and records it in one go; a name from
 * UnusedName enters the list only through RememberCreated or RememberSaved, and until then a file
 * under it counts as a difference. Differences compares folder and list both ways, and Resync
 * rebuilds the list from the files found.
 */
#include "FilePool.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace vetlis::soak {

namespace {

// More would only slow down the check after every run.
constexpr std::size_t FilesKept = 10;

bool WriteWhole(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    // A short write counts as a failure, and the flush brings out a write error while it can still
    // be reported.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

std::optional<QByteArray> FileContents(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file gives an empty array, so Differences can tell it from one that is gone.
    return file.readAll();
}

QString FilePool::NextName(const char* stem, SoakRandom& random)
{
    // The extension says nothing to the tool: the format list alone decides.
    static constexpr const char* Extensions[] = {".bin", ".hex", ".HEX", ".dat", ""};
    // One count serves both stems and never goes back, so a pruned file's number is not used
    // again.
    return QDir(folder_).filePath(QStringLiteral("%1-%2%3")
                                      .arg(QLatin1String(stem))
                                      .arg(++made_, 4, 10, QLatin1Char('0'))
                                      .arg(QLatin1String(Extensions[random.Below(5)])));
}

QString FilePool::Add(const ImageFile& file, bool isHex, SoakRandom& random)
{
    const QString name = NextName("image", random);
    if (!WriteWhole(name, file.Contents))
        return {};
    entries_.push_back({name, file.Contents, isHex ? std::optional(file.Loaded) : std::nullopt});
    return name;
}

QString FilePool::UnusedName(SoakRandom& random)
{
    return NextName("target", random);
}

void FilePool::RememberCreated(const QString& name)
{
    entries_.push_back({name, QByteArray(), std::nullopt});
}

void FilePool::RememberSaved(const QString& name, std::optional<ExpectedImage> asHex)
{
    // A known file keeps its place in the list, and so its age for Prune; a new one goes to the
    // end.
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Name == name; });
    if (entry == entries_.end())
        entry = entries_.insert(entries_.end(), Entry{name, {}, {}});
    entry->Contents = FileContents(name).value_or(QByteArray());
    entry->AsHex = std::move(asHex);
}

const FilePool::Entry* FilePool::Find(const QString& name) const
{
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Name == name; });
    return entry == entries_.end() ? nullptr : &*entry;
}

const FilePool::Entry& FilePool::Pick(SoakRandom& random, const QString& except) const
{
    std::vector<const Entry*> candidates;
    for (const Entry& entry : entries_)
        if (entry.Name != except)
            candidates.push_back(&entry);
    // There must be an entry besides except. The reference points into entries_ and holds only
    // until the list changes.
    return *candidates.at(static_cast<std::size_t>(random.Below(static_cast<int>(candidates.size()))));
}

QStringList FilePool::Differences() const
{
    QStringList differences;
    const QDir folder(folder_);
    const QStringList present =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : present)
        if (!Find(folder.filePath(name)))
            differences.append(QStringLiteral("a file appeared: %1").arg(name));
    for (const Entry& entry : entries_) {
        const std::optional<QByteArray> contents = FileContents(entry.Name);
        if (!contents)
            differences.append(QStringLiteral("a file is gone: %1").arg(entry.Name));
        else if (*contents != entry.Contents)
            differences.append(QStringLiteral("a file changed: %1 (%2 bytes, %3 expected)")
                                   .arg(entry.Name)
                                   .arg(contents->size())
                                   .arg(entry.Contents.size()));
    }
    return differences;
}

void FilePool::Resync()
{
    const QDir folder(folder_);
    std::vector<Entry> now;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = folder.filePath(name);
        const Entry* known = Find(path);
        const QByteArray contents = FileContents(path).value_or(QByteArray());
        const bool same = known && known->Contents == contents;
        // The Intel HEX image still fits only while the bytes are the same. The new list is built
        // aside because known points into the old one.
        now.push_back({path, contents, same ? known->AsHex : std::nullopt});
    }
    entries_ = std::move(now);
}

void FilePool::Prune(const QStringList& keep)
{
    while (entries_.size() > FilesKept) {
        // With 12 entries and the oldest in keep, the second and third go. When all that remain
        // are in keep, the return ends the loop and the list stays longer.
        const auto oldest = std::find_if(entries_.begin(), entries_.end(),
                                         [&](const Entry& e) { return !keep.contains(e.Name); });
        if (oldest == entries_.end())
            return;
        QFile::remove(oldest->Name);
        entries_.erase(oldest);
    }
}

} // namespace vetlis::soak
