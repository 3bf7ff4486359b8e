#pragma once

// What the production line's end-to-end tests share beyond the line's chips
// and programmers: the log read back, the chips taken out, waiting for a condition.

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
constexpr std::uint8_t WriteCommand24 = 0x21;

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
        if (i == 0 || fields.size() != 10 || (fields[7] == QLatin1String("reserved") && !reservations))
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
