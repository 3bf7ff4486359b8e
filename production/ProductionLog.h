#pragma once

#include <QByteArray>
#include <QString>

#include "platform/Files.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vetlis {

// One chip as the log records it.
struct ChipLogLine {
    QString Port;
    QString Programmer;          // the programmer's serial number, "00 1c a5 07"
    QString Family;
    QString Size;
    std::uint32_t ImageCrc = 0;
    std::optional<std::uint64_t> Serial;
    QString Result;              // reserved, ok, no chip, write error, mismatch at 0x…, no link, stopped, unknown
    double Seconds = 0;
    QString FieldBytes;          // what the fields put into the chip: "0010=7b000000 003f=5c"
};

// The production log: CSV appended one line at a time, each line on the disk
// (written and synced) before the call returns, the header once per file. The
// file is locked against a second process while this object lives.
class ProductionLog {
public:
    ProductionLog() = default;
    ~ProductionLog();
    ProductionLog(const ProductionLog&) = delete;
    ProductionLog& operator=(const ProductionLog&) = delete;

    // The reason when the file cannot be opened, is no regular file, or its
    // header cannot be written.
    QString Open(const QString& path);
    // The reason when the line did not reach the disk; empty when it did. A
    // log renamed away (logrotate) or deleted since the last line is followed
    // by a new one at its name.
    QString Append(const ChipLogLine& line);

    // Every line read back in order (Seconds and ImageCrc left out); false
    // when the log may only be appended to.
    bool ReadBack(const std::function<void(const ChipLogLine&)>& take) const;

    // A log that Open made, taken away again: the start it was made for was refused.
    void RemoveIfMade();

private:
    QString FollowName();
    bool WriteLine(const QString& text);
    bool WriteBytes(const QByteArray& bytes);
    void DropPartOfLine(qsizetype written);
    QString Reason() const;

    QString path_;
    int fd_ = -1;
    // The open file, so that a name renamed away or replaced is noticed.
    std::optional<files::FileIdentity> identity_;
    bool readable_ = false;
    bool made_ = false;
    // Part of a line stayed in the file after a failed write: the next line
    // ends it first.
    bool partLineLeft_ = false;
};

} // namespace vetlis
