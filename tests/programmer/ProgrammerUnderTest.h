#pragma once

// Every programmer the operations can be given, built the same way for the
// contract table: the serial one on an emulated programmer behind a real
// pseudo-terminal (on Windows: behind COM1, which the test's runner maps to
// one), and the emulated one inside the process.

#include "chip/ChipCatalogue.h"
#include "chip/Operations.h"
#include "emulator/InProcessProgrammer.h"
#include "link/ComPort.h"
#include "link/SerialProgrammer.h"

#include "FastClock.h"
#include "RecordingProgrammer.h"
#include "RecordingUi.h"

#ifdef _WIN32
#include <QByteArray>
#else
#include "emulator/Emulator.h"
#endif

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vetlis {

class ProgrammerUnderTest {
public:
    virtual ~ProgrammerUnderTest() = default;
    virtual Programmer& programmer() = 0;
    virtual std::vector<std::uint8_t> contents() const = 0;
    virtual void setContents(const std::vector<std::uint8_t>& bytes) = 0;
    // The request frames received, oldest first, as on the wire.
    virtual std::vector<std::vector<std::uint8_t>> requests() const = 0;
    // The serial line the programmer listens on; none without a line.
    virtual std::optional<std::string> line() const { return std::nullopt; }
};

enum class ProgrammerKind { Serial, InProcess };

// The kinds this run puts through the table. On Windows a run with a
// programmer behind COM1 takes that one alone, the others the in-process one.
inline std::vector<ProgrammerKind> KindsHere()
{
#ifdef _WIN32
    if (qEnvironmentVariableIsSet("VETLIS_COM1_CHIP"))
        return {ProgrammerKind::Serial};
    return {ProgrammerKind::InProcess};
#else
    return {ProgrammerKind::Serial, ProgrammerKind::InProcess};
#endif
}

inline const char* NameOf(ProgrammerKind kind)
{
    return kind == ProgrammerKind::Serial ? "serial" : "in process";
}

#ifndef _WIN32
class SerialUnderTest : public ProgrammerUnderTest {
public:
    explicit SerialUnderTest(const emu::Options& options) : emulator_(options)
    {
        port_.SetPortName(QString::fromStdString(emulator_.portPath()));
    }
    Programmer& programmer() override { return serial_; }
    std::vector<std::uint8_t> contents() const override { return emulator_.contents(); }
    void setContents(const std::vector<std::uint8_t>& bytes) override { emulator_.setContents(bytes); }
    std::vector<std::vector<std::uint8_t>> requests() const override { return emulator_.requests(); }
    std::optional<std::string> line() const override { return emulator_.portPath(); }

private:
    emu::Emulator emulator_;
    ComPort port_;
    SerialProgrammer serial_{port_, FastLinkTimings()};
};

#else
// The programmer the runner put behind COM1 holds one chip, named in
// VETLIS_COM1_CHIP as "FAMILY:SIZE" ("none": an empty socket); its far end is
// out of the test's reach, so its chip is set and read through the line and
// the requests are the ones the tool sent.
class Com1UnderTest : public ProgrammerUnderTest {
public:
    explicit Com1UnderTest(const ChipEntry& chip) : chip_(chip)
    {
        port_.SetPortName(QStringLiteral("COM1"));
        parameters_.ChipSize = chip.Size;
        parameters_.PageSize = chip.PageSize;
        parameters_.AddressMode = chip.AddressMode;
        const auto family = FamilyIndexOfCode(chip.FamilyCode);
        if (family) {
            const ChipFamily& f = ChipFamilies()[static_cast<std::size_t>(*family)];
            parameters_.FamilyIndex = static_cast<std::uint8_t>(*family);
            parameters_.ReadCommand = f.ReadCommand;
            parameters_.WriteCommand = f.WriteCommand;
        }
    }

    // Whether COM1's programmer holds chip (family 0: an empty socket).
    static bool Holds(const ChipEntry& chip)
    {
        const QByteArray named = qgetenv("VETLIS_COM1_CHIP");
        if (chip.FamilyCode == 0)
            return named == "none";
        const auto choice = ParseChipName(named.toStdString());
        return choice && ChipEntryOf(*choice).FamilyCode == chip.FamilyCode && ChipEntryOf(*choice).Size == chip.Size;
    }

    Programmer& programmer() override { return recorder_; }
    std::vector<std::uint8_t> contents() const override
    {
        RecordingUi ui;
        auto read = std::make_unique<MemoryImage>();
        if (ReadChipContents(serial_, parameters_, *read, ui) != Outcome::Done)
            return {};
        return {read->Image.begin(), read->Image.begin() + chip_.Size};
    }
    void setContents(const std::vector<std::uint8_t>& bytes) override
    {
        if (chip_.FamilyCode == 0)
            return;
        auto image = std::make_unique<MemoryImage>();
        image->FillForLoad();
        std::copy(bytes.begin(), bytes.end(), image->Image.begin());
        image->ImageEnd = chip_.Size;
        RecordingUi ui;
        WriteChip(serial_, parameters_, *image, ui, WriteMode::EveryPage);
        recorder_.forget();
    }
    std::vector<std::vector<std::uint8_t>> requests() const override { return recorder_.requests(); }

private:
    const ChipEntry& chip_;
    ChipParameters parameters_;
    mutable ComPort port_;
    mutable SerialProgrammer serial_{port_};
    RecordingProgrammer recorder_{serial_};
};
#endif

class InProcessUnderTest : public ProgrammerUnderTest {
public:
    explicit InProcessUnderTest(const emu::Options& options) : programmer_(options) {}
    Programmer& programmer() override { return programmer_; }
    std::vector<std::uint8_t> contents() const override { return programmer_.contents(); }
    void setContents(const std::vector<std::uint8_t>& bytes) override { programmer_.setContents(bytes); }
    std::vector<std::vector<std::uint8_t>> requests() const override { return programmer_.requests(); }

private:
    emu::InProcessProgrammer programmer_;
};

// A programmer whose socket holds the given catalogue chip (family 0: an
// empty socket), erased, with the given faults on its line; none where this
// kind cannot hold that chip here.
inline std::unique_ptr<ProgrammerUnderTest> MakeProgrammer(ProgrammerKind kind, const ChipEntry& chip,
                                                           emu::Options options = {})
{
    options.Family = chip.FamilyCode;
    options.Size = chip.Size;
    options.PageSize = chip.PageSize;
    if (kind == ProgrammerKind::InProcess)
        return std::make_unique<InProcessUnderTest>(options);
#ifdef _WIN32
    if (!Com1UnderTest::Holds(chip) || options.Fault.SplitPieces > 1)
        return nullptr;
    // Erased, as the emulator's chip is at its start.
    auto com1 = std::make_unique<Com1UnderTest>(chip);
    com1->setContents(std::vector<std::uint8_t>(chip.Size, 0xFF));
    return com1;
#else
    return std::make_unique<SerialUnderTest>(options);
#endif
}

} // namespace vetlis
