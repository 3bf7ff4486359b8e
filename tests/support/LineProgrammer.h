#pragma once

#include "emulator/Emulator.h"
#include "production/FilePath.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace vetlis::test {

// The chips of the production line tests: a 24C02, 8-byte pages, with the
// serial number little-endian in four bytes at SerialAt.
constexpr int ChipSize = 256;
constexpr int SerialAt = 0x10;

inline QByteArray TestImage(int size = ChipSize)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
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

// An emulated programmer of a production line: a line chip in its socket, its own serial number, the chip taken out into folder
// once written and a blank one put in 400 ms later; 20 ms a page write when
// paced, so that a test can act while a chip is written.
inline emu::Options LineProgrammer(int index, const QString& folder)
{
    emu::Options options;
    options.Family = 1;
    options.Size = ChipSize;
    options.PageSize = 8;
    options.Serial = {0x00, 0x1C, 0xA5, static_cast<std::uint8_t>(index)};
    options.TakeOut = true;
    options.TakeOutFolder = FilePath(folder);
    options.EmptyFor = std::chrono::milliseconds(400);
    options.PageWriteTime = std::chrono::milliseconds(20);
    return options;
}

} // namespace vetlis::test
