#pragma once

#include <QString>

#include "platform/Files.h"
#include "platform/NameLock.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace vetlis {

// Hands out serial numbers, each once. With a counter file the next free number
// is stored there before a number is handed out, so neither a crash nor a power
// cut gives a number twice. The file itself is locked against a second process
// for as long as this object lives, so every name that reaches it (a symbolic
// or a hard link) meets the same lock, and nothing beside it can be deleted
// to get past it.
class SerialCounter {
public:
    // Numbers go from start by step up to largest.
    SerialCounter(std::uint64_t start, std::uint64_t largest, std::uint64_t step = 1)
        : next_(start), largest_(largest), step_(step)
    {
    }
    ~SerialCounter();
    SerialCounter(const SerialCounter&) = delete;
    SerialCounter& operator=(const SerialCounter&) = delete;

    // Locks the file name leads to and reads the next free number from it, or
    // creates it holding the start: written and synced beside it first, then
    // given its name, so that a full disk or a crash never leaves a counter
    // without its number. The name itself is locked too, for as long as this
    // object lives: a counter deleted under a run is not made again at its
    // start by another. The reason when it cannot be used: in use by another
    // run, not writable, not a number, or a number past the largest.
    QString UseFile(const QString& name);

    // A counter this object made, taken away again: the start it was made for
    // was refused.
    void RemoveIfMade();

    // The next number, stored as used before it is returned; nothing when the
    // numbers have run out, the file cannot be written or its name no longer
    // leads to it (reason in error).
    std::optional<std::uint64_t> Reserve(QString& error);

    // What the file keeps beside the number, one line a thing named by its
    // first word ("list ..."): the line whose first word is key, or nothing.
    std::optional<QByteArray> Kept(const QByteArray& key) const;
    // Keeps line (its first word its key, in place of the line with that key),
    // stored and synced before it returns; the reason when it is not.
    QString Keep(const QByteArray& line);

    // What the person is told when no number is left: why the numbers ended.
    void SetUsedUpReason(const QString& reason) { usedUpReason_ = reason; }

    std::uint64_t Next() const { return next_; }
    // Past the serial field's largest number: not one is left to give.
    bool UsedUp() const { return next_ > largest_; }
    // The file existed before UseFile (its number, not the start, comes next).
    bool Existed() const { return existed_; }
    // Whether path, whatever names or links it goes through, leads to the counter file.
    bool IsReachedAs(const QString& path) const;

private:
    bool Store(std::uint64_t next, QString& error);
    QString CreateWhole(const QString& name);

    std::uint64_t next_;
    std::uint64_t largest_;
    std::uint64_t step_;
    QString usedUpReason_;
    // The lines after the number, each ending in a line end.
    QByteArray kept_;
    QString path_;
    int fd_ = -1;
    // The open file, so that a counter deleted or replaced is noticed.
    std::optional<files::FileIdentity> identity_;
    bool existed_ = false;
    bool made_ = false;
    std::unique_ptr<platform::NameLock> nameLock_;
};

// The next number a counter file holds, only read: no lock is waited for and
// no file is made, so a window may look while a line counts. Nothing when there
// is no such file or it holds no number.
std::optional<std::uint64_t> NextNumberInCounterFile(const QString& name);

} // namespace vetlis
