#pragma once

// Every programmer the operations can be given, built the same way for the
// contract table: the serial one on an emulated programmer behind a real
// pseudo-terminal, and the emulated one inside the process.

#include "chip/ChipCatalogue.h"
#include "emulator/Emulator.h"
#include "emulator/InProcessProgrammer.h"
#include "link/ComPort.h"
#include "link/SerialProgrammer.h"

#include "FastClock.h"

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

inline const char* NameOf(ProgrammerKind kind)
{
    return kind == ProgrammerKind::Serial ? "serial" : "in process";
}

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

// A programmer whose socket holds the given catalogue chip.
inline std::unique_ptr<ProgrammerUnderTest> MakeProgrammer(ProgrammerKind kind, const ChipEntry& chip,
                                                           emu::Options options = {})
{
    options.Family = chip.FamilyCode;
    options.Size = chip.Size;
    options.PageSize = chip.PageSize;
    if (kind == ProgrammerKind::Serial)
        return std::make_unique<SerialUnderTest>(options);
    return std::make_unique<InProcessUnderTest>(options);
}

} // namespace vetlis
