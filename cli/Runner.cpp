#include "Runner.h"

#include "CommandLine.h"
#include "CompareAll.h"
#include "image/Crc32.h"
#include "HexDump.h"
#include "InterruptSignals.h"
#include "LatencyNote.h"
#include "NumbersCommand.h"
#include "ProduceCommand.h"
#include "TerminalUi.h"

#include "chip/ChipCatalogue.h"
#include "chip/Messages.h"
#include "chip/Operations.h"
#include "emulator/DemoContents.h"
#include "image/FileChoice.h"
#include "image/ImageWriters.h"
#include "link/ComPort.h"
#include "link/LowLatency.h"
#include "link/PortError.h"
#include "link/PortNames.h"
#include "link/ProgrammerLink.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

namespace vetlis {

namespace {

constexpr int ExitFileOrPort = 4;

void PrintLine(std::FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
}

// An operation stopped by a signal ends as the signal would have ended the
// process: 128 + its number.
int ExitCode(Outcome outcome, int caughtSignal)
{
    if (outcome == Outcome::Interrupted && caughtSignal != 0)
        return 128 + caughtSignal;
    return outcome == Outcome::Declined ? ExitDeclined : static_cast<int>(outcome);
}

std::filesystem::path PathOf(const QString& name)
{
    return std::filesystem::path(name.toStdString());
}

ImageFormat FileFormat(const std::optional<ImageFormat>& given, const QString& name)
{
    return given ? *given : FormatFromFileName(name.toStdString());
}

ChipParameters ChipOf(const CliRequest& request)
{
    ChipParameters chip;
    SelectFamily(chip, request.ChipChosen.FamilyIndex);
    SelectSize(chip, request.ChipChosen.FamilyIndex, request.ChipChosen.SizeIndex);
    return chip;
}

void PrintImageSummary(const MemoryImage& image, std::uint32_t count)
{
    PrintLine(stdout, QStringLiteral("%1 bytes, CRC-32 %2")
                          .arg(count)
                          .arg(Crc32(image.Image.data(), count), 8, 16, QLatin1Char('0')));
}

// Loads FILE for write, compare, dump and convert: the end of the file's data
// (which may lie beyond the image), or nothing after the loader's message.
std::optional<std::uintmax_t> LoadForCommand(const QString& name, const std::optional<ImageFormat>& format,
                                             MemoryImage& image)
{
    const FileChoiceResult result = LoadImageFile(PathOf(name), FileFormat(format, name), image);
    if (result.Kind == ChoiceKind::Loaded)
        return result.FileEnd;
    PrintLine(stderr, result.Kind == ChoiceKind::LoadFailed ? QString::fromStdString(result.Message)
                                                             : MsgCannotOpen);
    return std::nullopt;
}

// A file larger than the chip is refused, before the port is opened, unless
// --truncate asks for the part that fits. A production line takes no part of
// an image: every chip it passes holds the whole file.
bool FitsChip(const CliRequest& request, std::uintmax_t fileEnd, const ChipParameters& chip)
{
    const bool production = request.Command == QLatin1String("produce");
    if (fileEnd <= chip.ChipSize || (request.Truncate && !production))
        return true;
    const QString tooLarge = QStringLiteral("vetlis-cli: %1 holds %2 bytes, the chip %3")
                                 .arg(request.Files.value(0))
                                 .arg(fileEnd)
                                 .arg(chip.ChipSize);
    if (production)
        PrintLine(stderr, tooLarge);
    else
        PrintLine(stderr, tooLarge + QStringLiteral("; --truncate %1 the first %2")
                                         .arg(request.Command == QLatin1String("write") ? QStringLiteral("writes")
                                                                                       : QStringLiteral("compares"))
                                         .arg(chip.ChipSize));
    return false;
}

// A folder in the place of the target is no file to be asked about replacing.
bool CanReplace(const QString& target)
{
    if (!QFileInfo(target).isDir())
        return true;
    PrintLine(stderr, MsgCannotOpen);
    return false;
}

// Said after the operation: the timer is read while the port is open, with
// the low-latency flag applied. Ports without one have nothing to report.
void PrintPortReport(const ComPort& port)
{
    const std::optional<int> timer = port.latencyTimer();
    if (!timer)
        return;
    PrintLine(stderr, QStringLiteral("Port %1: USB latency timer %2 ms").arg(port.portName()).arg(*timer));
    if (LatencyTimerTooLong(timer)) {
        PrintLine(stderr, QStringLiteral("Every reply waits for the latency timer. To set it to 1 ms for good:"));
        PrintLine(stderr, QStringLiteral("  ") + LatencyTimerFix());
    }
}

Outcome RunChipCommand(const CliRequest& request, InterruptSignals& interrupts)
{
    const ChipParameters chip = ChipOf(request);
    std::unique_ptr<emu::Emulator> emulator;
    if (request.EmulatedChip)
        emulator = emu::StartDemoProgrammer(*request.EmulatedChip);

    ComPort port;
    if (emulator)
        port.setPortName(QString::fromStdString(emulator->portPath()));
    else
        port.setPortName(PortFromArgument(request.Port), request.Port);
    ProgrammerLink link(port);
    // Said once the operation has let go of the port, however it ended.
    const auto portReport = qScopeGuard([&] {
        if (request.Verbose)
            PrintPortReport(port);
    });
    TerminalUi ui(request.Yes);
    interrupts.StopOnSignal(&ui);
    const auto uiGone = qScopeGuard([&interrupts] { interrupts.StopOnSignal(nullptr); });
    const QString& command = request.Command;
    const QString file = request.Files.value(0);

    if (command == QLatin1String("identify"))
        return IdentifyProgrammer(link, ui);

    auto image = std::make_unique<MemoryImage>();
    if (command == QLatin1String("write") || command == QLatin1String("compare")) {
        const auto fileEnd = LoadForCommand(file, request.Format, *image);
        if (!fileEnd || !FitsChip(request, *fileEnd, chip))
            return Outcome::FileError;
        auto compare = [&] {
            return request.All ? CompareEveryByte(link, chip, *image, ui) : CompareChip(link, chip, *image, ui);
        };
        if (command == QLatin1String("compare"))
            return compare();
        // With --verify the two phases are labelled and give one result between them.
        if (request.Verify) {
            ui.SetPhase(QStringLiteral("writing  "));
            ui.HoldSuccess(true);
        }
        Outcome outcome = WriteChip(link, chip, *image, ui);
        ui.HoldSuccess(false);
        if (outcome == Outcome::Done)
            PrintImageSummary(*image, image->ImageEnd);
        if (outcome == Outcome::Done && request.Verify) {
            ui.SetPhase(QStringLiteral("verifying"));
            outcome = compare();
        }
        return outcome;
    }
    if (command == QLatin1String("erase") || command == QLatin1String("blank")) {
        image->FillForLoad();
        image->ImageEnd = chip.ChipSize;
        return command == QLatin1String("erase") ? WriteChip(link, chip, *image, ui)
                                                 : CompareChip(link, chip, *image, ui);
    }
    if (command == QLatin1String("read")) {
        if (!CanReplace(file))
            return Outcome::FileError;
        FileState state;
        const auto target = PathOf(file);
        if (!QFileInfo::exists(file)) {
            state.FileReady = state.FileIsNew = true;
            state.NewTargetPath = target;
        }
        const Outcome outcome = ReadChip(link, chip, *image, state, target,
                                         [&] { return FileFormat(request.Format, file); }, ui);
        if (outcome == Outcome::Done)
            PrintImageSummary(*image, chip.ChipSize);
        return outcome;
    }
    // dump --chip
    const Outcome outcome = ReadChipContents(link, chip, *image, ui);
    if (outcome == Outcome::Done)
        std::fputs(HexDump({image->Image.data(), chip.ChipSize}).toUtf8().constData(), stdout);
    return outcome;
}

int RunProduceCommand(const CliRequest& request)
{
    auto image = std::make_unique<MemoryImage>();
    const ChipParameters chip = ChipOf(request);
    const auto fileEnd = LoadForCommand(request.Files[0], request.Format, *image);
    if (!fileEnd || !FitsChip(request, *fileEnd, chip))
        return ExitFileOrPort;
    return RunProduce(request, chip, *image);
}

int RunConvert(const CliRequest& request)
{
    auto image = std::make_unique<MemoryImage>();
    const QString& in = request.Files[0];
    const QString& out = request.Files[1];
    const auto fileEnd = LoadForCommand(in, request.InFormat, *image);
    if (!fileEnd)
        return ExitFileOrPort;
    if (*fileEnd > ImageCapacity) {
        PrintLine(stderr, QStringLiteral("vetlis-cli: %1 holds %2 bytes, more than the %3 a chip can hold")
                              .arg(in)
                              .arg(*fileEnd)
                              .arg(ImageCapacity));
        return ExitFileOrPort;
    }
    if (!CanReplace(out))
        return ExitFileOrPort;
    if (QFileInfo::exists(out) && !TerminalUi(request.Yes).Ask(MsgOverwrite))
        return ExitDeclined;
    const std::uint32_t count = std::min(image->ImageEnd, ImageCapacity);
    if (!SaveImageFile(PathOf(out), FileFormat(request.OutFormat, out), *image, count)) {
        PrintLine(stderr, MsgCannotWrite);
        return ExitFileOrPort;
    }
    PrintImageSummary(*image, count);
    return 0;
}

int RunDumpFile(const CliRequest& request)
{
    auto image = std::make_unique<MemoryImage>();
    const auto fileEnd = LoadForCommand(request.Files[0], request.Format, *image);
    if (!fileEnd)
        return ExitFileOrPort;
    const std::uint32_t count = std::min(image->ImageEnd, ImageCapacity);
    std::fputs(HexDump({image->Image.data(), count}).toUtf8().constData(), stdout);
    if (*fileEnd > ImageCapacity)
        PrintLine(stderr, QStringLiteral("vetlis-cli: %1 holds %2 bytes; the first %3 are shown")
                              .arg(request.Files[0])
                              .arg(*fileEnd)
                              .arg(ImageCapacity));
    return 0;
}

int RunChips()
{
    const auto families = ChipFamilies();
    for (std::size_t f = 0; f < families.size(); ++f) {
        PrintLine(stdout, QString::fromUtf8(families[f].Name));
        for (const ChipEntry& entry : ChipSizes(static_cast<int>(f)))
            PrintLine(stdout, QStringLiteral("  %1 %2 bytes, page %3")
                                  .arg(QString::fromUtf8(entry.Name), -5)
                                  .arg(entry.Size, 6)
                                  .arg(entry.PageSize, 2));
    }
    return 0;
}

int RunPorts()
{
    bool slowAdapter = false;
    for (const PortChoice& choice : AvailablePorts()) {
        const QString about = choice.Present ? choice.Description : QStringLiteral("(no such device)");
        QString line = QStringLiteral("%1 %2 %3").arg(choice.Label, -8).arg(choice.SystemName, -14).arg(about).trimmed();
        const std::optional<int> timer = AdapterLatencyTimer(choice.SystemName);
        if (timer)
            line += QStringLiteral("  USB latency timer %1 ms").arg(*timer);
        slowAdapter = slowAdapter || LatencyTimerTooLong(timer);
        PrintLine(stdout, line);
    }
    if (slowAdapter) {
        PrintLine(stdout, QStringLiteral("A latency timer above %1 ms holds every reply. The tool asks the driver for "
                                         "1 ms while it has the port open (--verbose shows whether that took). "
                                         "To set 1 ms for good:").arg(LatencyTimerLimitMs));
        PrintLine(stdout, QStringLiteral("  ") + LatencyTimerFix());
    }
    return 0;
}

} // namespace

int RunCli(const QStringList& arguments)
{
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    const CliRequest& request = parsed.Request;
    if (request.Help) {
        std::fputs(UsageText(request.Command).toUtf8().constData(), stdout);
        return 0;
    }
    if (request.Version) {
        std::fputs(VersionText().toUtf8().constData(), stdout);
        return 0;
    }
    if (!parsed.Error.isEmpty()) {
        PrintLine(stderr, QStringLiteral("vetlis-cli: ") + parsed.Error);
        PrintLine(stderr, QStringLiteral("Try 'vetlis-cli --help'."));
        return ExitUsage;
    }
    // Every error ends here with a message and exit code 4, never an abort.
    try {
        const QString& command = request.Command;
        if (command == QLatin1String("convert"))
            return RunConvert(request);
        if (command == QLatin1String("chips"))
            return RunChips();
        if (command == QLatin1String("ports"))
            return RunPorts();
        if (command == QLatin1String("dump") && !request.Chip)
            return RunDumpFile(request);
        if (command == QLatin1String("produce"))
            return RunProduceCommand(request);
        if (command == QLatin1String("numbers"))
            return RunNumbers(request);
        // The production line counts its own Ctrl-C; the other chip commands
        // stop between blocks.
        InterruptSignals interrupts;
        const Outcome outcome = RunChipCommand(request, interrupts);
        return ExitCode(outcome, interrupts.Caught());
    } catch (const PortError& error) {
        PrintLine(stderr, QString::fromStdString(error.what()));
        return ExitFileOrPort;
    } catch (const std::exception& error) {
        PrintLine(stderr, QStringLiteral("vetlis-cli: ") + QString::fromLocal8Bit(error.what()));
        return ExitFileOrPort;
    }
}

} // namespace vetlis
