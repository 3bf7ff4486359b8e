#pragma once

// What the production line's end-to-end tests share: the image, the log read
// back, the chips' serial numbers, waiting for a condition.

#include "emulator/Emulator.h"
#include "tests/support/LineProgrammer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <functional>

namespace vetlis::test {

using vetlis::emu::Emulator;

inline const QString Cli = QStringLiteral(VETLIS_BINARY_DIR "/cli/vetlis-cli");
constexpr int ChipSize = 256;               // a 24C02: 8-byte pages
constexpr int SerialAt = 0x10;
constexpr std::uint8_t WriteCommand24 = 0x21;

inline QByteArray TestImage()
{
    QByteArray bytes(ChipSize, '\0');
    for (int i = 0; i < ChipSize; ++i)
        bytes[i] = static_cast<char>(i * 37 + 5);
    return bytes;
}

inline quint32 SerialIn(const QByteArray& chip)
{
    quint32 number = 0;
    for (int i = 3; i >= 0; --i)
        number = (number << 8) | static_cast<quint8>(chip[SerialAt + i]);
    return number;
}

struct LogLine {
    QString Port;
    QString Serial;
    QString Result;
};

// The outcomes in the log; with reservations, the lines that reserve a number too.
inline QList<LogLine> ReadLog(const QString& path, QString* header = nullptr, bool reservations = false)
{
    QFile file(path);
    QList<LogLine> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QStringList text = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringList fields = text[i].split(QLatin1Char(','));
        if (i == 0 && header)
            *header = text[i];
        if (i == 0 || fields.size() != 9 || (fields[7] == QLatin1String("reserved") && !reservations))
            continue;
        lines.append({fields[1], fields[6], fields[7]});
    }
    return lines;
}

// The chips the emulated programmers took out into folder, by name.
inline QStringList SavedChips(const QString& folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("chip-*.bin")}, QDir::Files, QDir::Name);
    for (QString& name : names)
        name = QDir(folder).filePath(name);
    return names;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

inline bool HasWritten(const Emulator& programmer)
{
    for (const auto& request : programmer.requests())
        if (request.size() > 1 && request[1] == WriteCommand24)
            return true;
    return false;
}

} // namespace vetlis::test
