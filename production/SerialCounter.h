#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vetlis {

// Hands out serial numbers, each once. With a counter file the next free number
// is stored there before a number is handed out, so neither a crash nor a power
// cut gives a number twice, and the file stays locked against a second process
// for as long as this object lives.
class SerialCounter {
public:
    SerialCounter(std::uint64_t start, std::uint64_t largest) : next_(start), largest_(largest) {}
    ~SerialCounter();
    SerialCounter(const SerialCounter&) = delete;
    SerialCounter& operator=(const SerialCounter&) = delete;

    // Locks the file name leads to (through its .lock, which is never replaced)
    // and reads the next free number from it when it exists. The reason when it
    // cannot.
    QString UseFile(const QString& name);

    // The next number, stored as used before it is returned; nothing when the
    // numbers have run out or the file cannot be written (reason in error).
    std::optional<std::uint64_t> Reserve(QString& error);

    std::uint64_t Next() const { return next_; }

private:
    bool Store(std::uint64_t next, QString& error);

    std::uint64_t next_;
    std::uint64_t largest_;
    QString path_;
    int lockFd_ = -1;
};

} // namespace vetlis
