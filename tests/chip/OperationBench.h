/*
 * Couples the tool's real operations to an emulated programmer, so that a test can set up a chip,
 * run one operation and inspect both ends. The emulator opens the terminal first, the port then
 * takes its path, and run() passes the shared chip parameters, image and ui to the chosen
 * operation. Faults and chip contents are set on the emulator before run(); its requests and
 * contents are read afterwards.
 */
#pragma once

// An emulated programmer on a real pseudo-terminal and the tool's link to it,
// with the state a chip operation works on; the link runs on the fast clock.

#include "chip/ChipCatalogue.h"
#include "chip/Operations.h"
#include "emulator/Emulator.h"
#include "image/FileChoice.h"
#include "link/ComPort.h"
#include "link/SerialProgrammer.h"

#include "FastClock.h"
#include "RecordingUi.h"

#include <QFile>
#include <QRandomGenerator>

#include <memory>

namespace vetlis {

enum class Op { Write, Compare, Read };

struct Bench {
    explicit Bench(const emu::Options& options) : emulator(options)
    {
        port.SetPortName(QString::fromStdString(emulator.portPath()));
    }
    // The emulator is built from the same catalogue entry the tool then selects, so both sides
    // agree on family, size and page unless a test changes one of them.
    Bench(int familyIndex, int sizeIndex, emu::Options options = {})
        : Bench(OptionsFor(familyIndex, sizeIndex, options))
    {
        SelectFamily(chip, familyIndex);
        SelectSize(chip, familyIndex, sizeIndex);
    }

    // Replaces only the three chip fields; faults and write protection set by the caller survive.
    static emu::Options OptionsFor(int familyIndex, int sizeIndex, emu::Options options)
    {
        const ChipEntry& entry = ChipSizes(familyIndex)[sizeIndex];
        options.Family = entry.FamilyCode;
        options.Size = entry.Size;
        options.PageSize = entry.PageSize;
        return options;
    }

    Outcome run(Op op, const std::filesystem::path& target = {})
    {
        switch (op) {
        case Op::Write: return WriteChip(programmer, chip, *image, ui);
        case Op::Compare: return CompareChip(programmer, chip, *image, ui);
        case Op::Read:
            return ReadChip(programmer, chip, *image, target, replace, [] { return ImageFormat::PlainBinary; }, ui);
        }
        return Outcome::FileError;
    }

    // FillForLoad clears what an earlier load left. The count must not exceed the image's
    // capacity.
    void loadRandomImage(std::uint32_t count)
    {
        image->FillForLoad();
        for (std::uint32_t i = 0; i < count; ++i)
            image->Image[i] = static_cast<std::uint8_t>(QRandomGenerator::global()->bounded(256));
        image->ImageEnd = count;
    }

    // Byte 1 of a request is its command, so selects and reads drop out.
    std::vector<std::vector<std::uint8_t>> writeRequests() const
    {
        std::vector<std::vector<std::uint8_t>> writes;
        for (const auto& request : emulator.requests())
            if (request[1] == chip.WriteCommand)
                writes.push_back(request);
        return writes;
    }

    // Members are built in this order: programmer takes port, so port must stand before it.
    emu::Emulator emulator;
    ComPort port;
    SerialProgrammer programmer{port, FastLinkTimings()};
    RecordingUi ui;
    ChipParameters chip;
    std::unique_ptr<MemoryImage> image = std::make_unique<MemoryImage>();
    // A read target is a file the person chose: asked about unless it was made for the read.
    ReplaceTarget replace = ReplaceTarget::AskFirst;
};

inline QByteArray Bytes(const std::uint8_t* data, std::size_t n)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n));
}

// A file that cannot be opened gives a marker text, so it never compares equal to an empty one.
inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace vetlis
