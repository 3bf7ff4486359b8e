#include "Runner.h"

#include "BlankCheck.h"
#include "CompareAll.h"
#include "ExitCodes.h"
#include "HexDump.h"
#include "LatencyNote.h"
#include "NumbersCommand.h"
#include "Print.h"
#include "ProduceCommand.h"
#include "StopSignals.h"
#include "TerminalUi.h"
#include "TestSpeedUp.h"

#include "chip/ChipCatalogue.h"
#include "chip/Messages.h"
#include "chip/Operations.h"
#include "emulator/EmulatedProgrammers.h"
#include "image/Crc32.h"
#include "image/FileChoice.h"
#include "image/HexGaps.h"
#include "image/ImageWriters.h"
#include "link/ComPort.h"
#include "link/LowLatency.h"
#include "link/PortError.h"
#include "link/PortNames.h"
#include "link/SerialProgrammer.h"
#include "production/FilePath.h"

#include <QByteArray>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vetlis {

namespace {

ImageFormat FileFormat(const std::optional<ImageFormat>& given, const QString& name)
{
    // A format given on the command line wins; the file name decides only when none was given.
    return given ? *given : FormatFromFileName(name.toStdString());
}

ChipParameters ChipOf(const CliRequest& request)
{
    ChipParameters chip;
    SelectFamily(chip, request.ChipChosen.FamilyIndex);
    // The size index counts within the family, so it means nothing without the same family index
    // beside it.
    SelectSize(chip, request.ChipChosen.FamilyIndex, request.ChipChosen.SizeIndex);
    return chip;
}

void PrintImageSummary(const MemoryImage& image, std::uint32_t count)
{
    PrintLine(platform::Stream::Output, QStringLiteral("%1 bytes, CRC-32 %2")
                          .arg(count)
                          .arg(Crc32(image.Image.data(), count), 8, 16, QLatin1Char('0')));
}

// How far a file's data reach, and for Intel HEX the line of the record that
// reaches that far.
struct FileReach {
    std::uintmax_t End = 0;
    std::uint64_t Line = 0;

    // "5 bytes"; data past the 64 KiB a chip holds come with the record that put
    // them there: "65544 bytes (line 2's record reaches that far)".
    QString Bytes() const
    {
        const QString bytes = QStringLiteral("%1 bytes").arg(End);
        if (Line == 0 || End <= ImageCapacity)
            return bytes;
        return bytes + QStringLiteral(" (line %1's record reaches that far)").arg(Line);
    }
};

// Loads FILE for write, compare, dump and convert: how far the file's data
// reach (which may lie beyond the image), or nothing after the loader's message,
// with what was found at an Intel HEX file's bad line.
std::optional<FileReach> LoadForCommand(const QString& name, const std::optional<ImageFormat>& format,
                                        MemoryImage& image)
{
    const ImageFormat taken = FileFormat(format, name);
    const FileChoiceResult result = LoadImageFile(FilePath(name), taken, image);
    if (result.Kind == ChoiceKind::Loaded)
        return FileReach{result.FileEnd, taken == ImageFormat::IntelHex ? result.Hex.HighestLine : 0};
    if (result.Kind != ChoiceKind::LoadFailed) {
        PrintLine(platform::Stream::Error, MsgCannotOpen);
        return std::nullopt;
    }
    PrintLine(platform::Stream::Error, QString::fromStdString(result.Message));
    PrintLine(platform::Stream::Error, QStringLiteral("vetlis-cli: %1, line %2: %3")
                          .arg(name)
                          .arg(result.Hex.Line)
                          .arg(QString::fromStdString(result.Hex.ExplanationInEnglish())));
    return std::nullopt;
}

// A file larger than the chip is refused, before the port is opened, unless
// --truncate asks for the part that fits. A production line takes no part of
// an image: every chip it passes holds the whole file.
bool FitsChip(const CliRequest& request, const FileReach& file, const ChipParameters& chip)
{
    const bool production = request.Is(Command::Produce);
    if (file.End <= chip.ChipSize || (request.Truncate && !production))
        return true;
    const QString tooLarge = QStringLiteral("vetlis-cli: %1 holds %2, the chip %3")
                                 .arg(request.Files.value(0), file.Bytes())
                                 .arg(chip.ChipSize);
    if (production)
        PrintLine(platform::Stream::Error, tooLarge);
    else
        PrintLine(platform::Stream::Error, tooLarge + QStringLiteral("; --truncate %1 the first %2")
                                         .arg(request.Is(Command::Write) ? QStringLiteral("writes")
                                                                                       : QStringLiteral("compares"))
                                         .arg(chip.ChipSize));
    return false;
}

// A folder in the place of the target is no file to be asked about replacing.
bool CanReplace(const QString& target)
{
    if (!QFileInfo(target).isDir())
        return true;
    PrintLine(platform::Stream::Error, MsgCannotOpen);
    return false;
}

// Said after the operation: the timer is read while the port is open, with
// the low-latency flag applied. Ports without one have nothing to report.
void PrintPortReport(const ComPort& port)
{
    const std::optional<int> timer = port.LatencyTimer();
    if (!timer)
        return;
    PrintLine(platform::Stream::Error, QStringLiteral("Port %1: USB latency timer %2 ms").arg(port.PortName()).arg(*timer));
    if (LatencyTimerTooLong(timer)) {
        PrintLine(platform::Stream::Error, QStringLiteral("Every reply waits for the latency timer. To set it to 1 ms for good:"));
        PrintLine(platform::Stream::Error, QStringLiteral("  ") + LatencyTimerFix());
    }
}

// One operation on the chip in the socket: its port and link, the terminal's
// voice, and Ctrl-C stopping it between two blocks.
class ChipSession {
public:
    ChipSession(const CliRequest& request, const LinkTimings& timings)
        : request_(request), chip_(ChipOf(request)), serial_(port_, timings), ui_(request.Yes),
          image_(std::make_unique<MemoryImage>())
    {
        if (request.EmulatedChip) {
            emulated_ = emu::MakeDemoProgrammer(*request.EmulatedChip);
        } else {
            port_.SetPortName(PortFromArgument(request.Port), request.Port);
            // A write and its verify are one job: no other program gets the
            // port between them, nor between any two requests of a command.
            job_.emplace(port_, ComPort::Keep::Open);
        }
        signals_.StopOnSignal(&ui_);
    }
    ~ChipSession()
    {
        signals_.StopOnSignal(nullptr);
        // Said once the operation has let go of the port, however it ended.
        if (request_.Verbose)
            PrintPortReport(port_);
    }
    ChipSession(const ChipSession&) = delete;
    ChipSession& operator=(const ChipSession&) = delete;

    const CliRequest& Request() const { return request_; }
    const ChipParameters& Chip() const { return chip_; }
    // The return type is qualified because inside the class the name Programmer means this method.
    vetlis::Programmer& Programmer()
    {
        if (emulated_)
            return *emulated_;
        return serial_;
    }
    TerminalUi& Ui() { return ui_; }
    MemoryImage& Image() { return *image_; }
    QString File() const { return request_.Files.value(0); }
    int Caught() const { return signals_.Caught(); }

private:
    const CliRequest& request_;
    const ChipParameters chip_;
    // Answers in place of the port when the programmer is emulated.
    std::unique_ptr<emu::InProcessProgrammer> emulated_;
    ComPort port_;
    SerialProgrammer serial_;
    std::optional<PortJob> job_;
    TerminalUi ui_;
    // Declared after ui_ so that it is destroyed first. The policy stops an operation between
    // blocks and not in the middle of one.
    StopSignals signals_{StopSignals::Policy::StopAtNextBlock};
    std::unique_ptr<MemoryImage> image_;
};

Outcome Identify(ChipSession& session)
{
    return IdentifyProgrammer(session.Programmer(), session.Ui());
}

// The file for write and compare, loaded and checked against the chip.
bool LoadImage(ChipSession& session)
{
    const auto fileEnd = LoadForCommand(session.File(), session.Request().Format, session.Image());
    // The first test asks whether loading worked, not whether the file holds data: an end of 0
    // still counts as loaded. When loading failed, its message has been printed and the size check
    // is skipped, so the user sees one error.
    return fileEnd && FitsChip(session.Request(), *fileEnd, session.Chip());
}

// only: after a write, the blocks it sent; the rest was read equal just before.
Outcome CompareWithChip(ChipSession& session, const ChipRanges* only = nullptr)
{
    return session.Request().All
        ? CompareEveryByte(session.Programmer(), session.Chip(), session.Image(), session.Ui())
        : CompareChip(session.Programmer(), session.Chip(), session.Image(), session.Ui(), only);
}

Outcome Compare(ChipSession& session)
{
    return LoadImage(session) ? CompareWithChip(session) : Outcome::FileError;
}

// --keep-gaps: where no record of FILE reaches; empty when the file fills
// every address. Nothing, after saying why, for a file that has no records to
// leave gaps between.
std::optional<std::vector<bool>> GapsToKeep(ChipSession& session)
{
    if (!session.Request().KeepGaps)
        return std::vector<bool>();
    const QString file = session.File();
    if (FileFormat(session.Request().Format, file) != ImageFormat::IntelHex) {
        PrintLine(platform::Stream::Error,
                  QStringLiteral("vetlis-cli: --keep-gaps: %1 is plain binary, which has no gaps to keep").arg(file));
        return std::nullopt;
    }
    auto gaps = HexGaps(FilePath(file), session.Image());
    if (!gaps)
        PrintLine(platform::Stream::Error, MsgCannotOpen);
    return gaps;
}

Outcome Write(ChipSession& session)
{
    if (!LoadImage(session))
        return Outcome::FileError;
    const auto gaps = GapsToKeep(session);
    if (!gaps)
        return Outcome::FileError;
    TerminalUi& ui = session.Ui();
    const bool verify = session.Request().Verify;
    // With --verify the two phases are labelled and give one result between them.
    if (verify) {
        ui.SetPhase(QStringLiteral("writing  "));
        ui.HoldSuccess(true);
    }
    const WriteMode mode = session.Request().EveryPage ? WriteMode::EveryPage : WriteMode::ChangedPages;
    ChipRanges written;
    Outcome outcome = WriteKeepingGaps(session.Programmer(), session.Chip(), session.Image(), *gaps, mode, ui, &written);
    ui.HoldSuccess(false);
    if (outcome == Outcome::Done)
        PrintImageSummary(session.Image(), session.Image().ImageEnd);
    if (outcome == Outcome::Done && verify) {
        ui.SetPhase(QStringLiteral("verifying"));
        outcome = CompareWithChip(session, &written);
    }
    return outcome;
}

// Erase writes 0xFF over the whole chip.
Outcome Erase(ChipSession& session)
{
    MemoryImage& image = session.Image();
    image.FillForLoad();
    image.ImageEnd = session.Chip().ChipSize;
    return WriteChip(session.Programmer(), session.Chip(), image, session.Ui());
}

Outcome Read(ChipSession& session)
{
    const QString file = session.File();
    if (!CanReplace(file))
        return Outcome::FileError;
    // A file that is not there yet is made by the read, so there is nothing to ask.
    const ReplaceTarget replace = QFileInfo::exists(file) ? ReplaceTarget::AskFirst : ReplaceTarget::WithoutAsking;
    const Outcome outcome = ReadChip(session.Programmer(), session.Chip(), session.Image(), FilePath(file), replace,
                                     [&] { return FileFormat(session.Request().Format, file); }, session.Ui());
    if (outcome == Outcome::Done)
        PrintImageSummary(session.Image(), session.Chip().ChipSize);
    return outcome;
}

Outcome DumpChip(ChipSession& session)
{
    const Outcome outcome = ReadChipContents(session.Programmer(), session.Chip(), session.Image(), session.Ui());
    if (outcome == Outcome::Done)
        Print(platform::Stream::Output, HexDump({session.Image().Image.data(), session.Chip().ChipSize}));
    return outcome;
}

// Runs one operation in a session that lasts exactly as long as the call. The exit code is
// computed from the outcome and the caught signal while the session still exists; its destructor,
// with the --verbose report, runs after that and cannot alter the code.
int RunOnChip(const CliRequest& request, const CliTimings& timings, Outcome (*operation)(ChipSession&))
{
    ChipSession session(request, timings.Station.Link);
    const Outcome outcome = operation(session);
    return ExitCodeOf(outcome, session.Caught());
}

int RunProduceCommand(const CliRequest& request, const CliTimings& timings)
{
    auto image = std::make_unique<MemoryImage>();
    const ChipParameters chip = ChipOf(request);
    const auto fileEnd = LoadForCommand(request.Files[0], request.Format, *image);
    // Both checks come before RunProduce, so no station starts with an image that is missing or
    // too large for the chip.
    if (!fileEnd || !FitsChip(request, *fileEnd, chip))
        return ExitFileOrPort;
    // The image is passed by reference and stays owned here, which keeps it alive until RunProduce
    // returns.
    return RunProduce(request, *image, timings);
}

int RunConvert(const CliRequest& request, const CliTimings&)
{
    auto image = std::make_unique<MemoryImage>();
    const QString& in = request.Files[0];
    const QString& out = request.Files[1];
    const auto fileEnd = LoadForCommand(in, request.InFormat, *image);
    if (!fileEnd)
        return ExitFileOrPort;
    if (fileEnd->End > ImageCapacity) {
        PrintLine(platform::Stream::Error, QStringLiteral("vetlis-cli: %1 holds %2, more than the %3 a chip can hold")
                              .arg(in, fileEnd->Bytes())
                              .arg(ImageCapacity));
        return ExitFileOrPort;
    }
    if (!CanReplace(out))
        return ExitFileOrPort;
    if (QFileInfo::exists(out) && !TerminalUi(request.Yes).Ask(MsgOverwrite))
        return ExitDeclined;
    const std::uint32_t count = std::min(image->ImageEnd, ImageCapacity);
    if (!SaveImageFile(FilePath(out), FileFormat(request.OutFormat, out), *image, count)) {
        PrintLine(platform::Stream::Error, MsgCannotWrite);
        return ExitFileOrPort;
    }
    PrintImageSummary(*image, count);
    return 0;
}

int RunDump(const CliRequest& request, const CliTimings& timings)
{
    if (request.Chip)
        return RunOnChip(request, timings, DumpChip);
    auto image = std::make_unique<MemoryImage>();
    const auto fileEnd = LoadForCommand(request.Files[0], request.Format, *image);
    if (!fileEnd)
        return ExitFileOrPort;
    const std::uint32_t count = std::min(image->ImageEnd, ImageCapacity);
    Print(platform::Stream::Output, HexDump({image->Image.data(), count}));
    if (fileEnd->End > ImageCapacity)
        PrintLine(platform::Stream::Error, QStringLiteral("vetlis-cli: %1 holds %2; the first %3 are shown")
                              .arg(request.Files[0], fileEnd->Bytes())
                              .arg(ImageCapacity));
    return 0;
}

int RunChips(const CliRequest&, const CliTimings&)
{
    const auto families = ChipFamilies();
    for (std::size_t f = 0; f < families.size(); ++f) {
        PrintLine(platform::Stream::Output, QString::fromUtf8(families[f].Name));
        for (const ChipEntry& entry : ChipSizes(static_cast<int>(f)))
            PrintLine(platform::Stream::Output, QStringLiteral("  %1 %2 bytes, page %3")
                                  .arg(QString::fromUtf8(entry.Name), -5)
                                  .arg(entry.Size, 6)
                                  .arg(entry.PageSize, 2));
    }
    return 0;
}

int RunPorts(const CliRequest&, const CliTimings&)
{
    bool slowAdapter = false;
    for (const PortChoice& choice : AvailablePorts()) {
        const QString about = choice.Present ? choice.Description : QStringLiteral("(no such device)");
        QString line = QStringLiteral("%1 %2 %3").arg(choice.Label, -8).arg(choice.SystemName, -14).arg(about).trimmed();
        const std::optional<int> timer = AdapterLatencyTimer(choice.SystemName);
        if (timer)
            line += QStringLiteral("  USB latency timer %1 ms").arg(*timer);
        slowAdapter = slowAdapter || LatencyTimerTooLong(timer);
        PrintLine(platform::Stream::Output, line);
    }
    if (slowAdapter) {
        PrintLine(platform::Stream::Output, QStringLiteral("A latency timer above %1 ms holds every reply. The tool asks the driver for "
                                         "1 ms while it has the port open (--verbose shows whether that took). "
                                         "To set 1 ms for good:").arg(LatencyTimerLimitMs));
        PrintLine(platform::Stream::Output, QStringLiteral("  ") + LatencyTimerFix());
    }
    return 0;
}

struct CommandRunner {
    Command Id;
    int (*Run)(const CliRequest& request, const CliTimings& timings);
};

const CommandRunner Runners[] = {
    {Command::Identify, [](const CliRequest& r, const CliTimings& t) { return RunOnChip(r, t, Identify); }},
    {Command::Write, [](const CliRequest& r, const CliTimings& t) { return RunOnChip(r, t, Write); }},
    {Command::Read, [](const CliRequest& r, const CliTimings& t) { return RunOnChip(r, t, Read); }},
    {Command::Compare, [](const CliRequest& r, const CliTimings& t) { return RunOnChip(r, t, Compare); }},
    {Command::Erase, [](const CliRequest& r, const CliTimings& t) { return RunOnChip(r, t, Erase); }},
    {Command::Blank, [](const CliRequest& r, const CliTimings& t) {
         return RunOnChip(r, t, [](ChipSession& s) { return CheckBlank(s.Programmer(), s.Chip(), s.Ui()); });
     }},
    {Command::Dump, RunDump},
    {Command::Convert, RunConvert},
    {Command::Chips, RunChips},
    {Command::Ports, RunPorts},
    {Command::Produce, RunProduceCommand},
    {Command::Numbers, [](const CliRequest& r, const CliTimings&) { return RunNumbers(r); }},
};

// The test hook's factor; a value it cannot take is refused as a usage
// error, so a test that set it wrongly fails at once instead of running slowly.
std::optional<int> SpeedUpAsked()
{
    const QByteArray value = qgetenv(SpeedUpVariable);
    const std::optional<int> factor =
        ParseSpeedUp(std::string_view(value.constData(), static_cast<std::size_t>(value.size())));
    if (!factor)
        PrintLine(platform::Stream::Error, QStringLiteral("vetlis-cli: %1 must be a whole number from 1 to %2, not \"%3\"")
                              .arg(QLatin1String(SpeedUpVariable))
                              .arg(MostSpeedUp)
                              .arg(QString::fromLocal8Bit(value)));
    return factor;
}

} // namespace

int RunCli(const QStringList& arguments)
{
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    const CliRequest& request = parsed.Request;
    if (request.Help) {
        Print(platform::Stream::Output, UsageText(request.CommandName));
        return ExitDone;
    }
    if (request.Version) {
        Print(platform::Stream::Output, VersionText());
        return ExitDone;
    }
    if (!parsed.Error.isEmpty()) {
        PrintLine(platform::Stream::Error, QStringLiteral("vetlis-cli: ") + parsed.Error);
        PrintLine(platform::Stream::Error, QStringLiteral("Try 'vetlis-cli --help'."));
        return ExitUsage;
    }
    const std::optional<int> speedUp = SpeedUpAsked();
    if (!speedUp)
        return ExitUsage;
    // Every error ends here with a message and exit code 4, never an abort.
    try {
        const auto runner = std::find_if(std::begin(Runners), std::end(Runners),
                                         [&](const CommandRunner& r) { return request.Is(r.Id); });
        return runner->Run(request, TimingsSpedUp(*speedUp));
    } catch (const PortError& error) {
        PrintLine(platform::Stream::Error, QString::fromStdString(error.what()));
        if (error.Problem() == PortProblem::NoDevice)
            PrintLine(platform::Stream::Error, QStringLiteral("vetlis-cli: 'vetlis-cli ports' lists the ports this system has"));
        return ExitFileOrPort;
    } catch (const std::exception& error) {
        PrintLine(platform::Stream::Error, QStringLiteral("vetlis-cli: ") + QString::fromLocal8Bit(error.what()));
        return ExitFileOrPort;
    }
}

} // namespace vetlis
