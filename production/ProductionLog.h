#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <cstdint>

namespace vetlis {

// One chip as the log records it.
struct ChipLogLine {
    QString Port;
    QString Programmer;          // the programmer's serial number, "00 1c a5 07"
    QString Family;
    QString Size;
    std::uint32_t ImageCrc = 0;
    std::optional<std::uint64_t> Serial;
    QString Result;              // ok, no chip, write error, mismatch at 0x…, no link, stopped
    double Seconds = 0;
};

// The production log: CSV appended one line per chip, each line on the disk
// (written and synced) before the next chip, the header once per file.
class ProductionLog {
public:
    ProductionLog() = default;
    ~ProductionLog();
    ProductionLog(const ProductionLog&) = delete;
    ProductionLog& operator=(const ProductionLog&) = delete;

    // The reason when the file cannot be opened or its header written.
    QString Open(const QString& path);
    // False when the line did not reach the disk.
    bool Append(const ChipLogLine& line);

private:
    bool WriteLine(const QString& text);
    bool WriteBytes(const QByteArray& bytes);
    void DropPartOfLine(qsizetype written);

    int fd_ = -1;
};

} // namespace vetlis
