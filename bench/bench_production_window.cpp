// The production window's CPU against vetlis-cli produce's, on the same 16
// programmers (vetlis-emu processes paced like a real line, 24C16 chips taken
// out and a blank one put in a second later): vetlis-cli as a child, to the
// --count given; the window in this process, offscreen at 1920 x 1080, started
// with Пуск and stopped once as many chips have passed. The emulated
// programmers run in processes of their own, so each side's CPU is the tool's
// alone: its stations, its records and what it shows. The figure is the CPU a
// chip passed costs; target: the window at most twice the command line.
// Usage: bench_production_window --cli PATH --emu PATH [--chips N]

#include "BenchArguments.h"
#include "ChildProcess.h"
#include "EmulatedProgrammer.h"
#include "Figures.h"
#include "ProductionLogCount.h"

#include "app/ProductionBoard.h"
#include "app/ProductionLine.h"
#include "app/ProductionSettings.h"
#include "app/ProductionWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vetlis::bench::EmulatedProgrammer;

// Sizes both lines and the port list; the default chip count is a multiple of it, so that each
// programmer has several chips' worth of work to share.
constexpr int Programmers = 16;
// A 24C16: 2 KiB in 16-byte pages, the reports of a write and a verify that
// a person sees move.
constexpr std::uint32_t ChipBytes = 2048;
// Goes to both vetlis-cli and vetlis-emu. ChipBytes and the chip index pair in RunWindow describe
// the same chip, so the three change together.
const char* const SizeName = "16";
constexpr double TargetRatio = 2.0;

// User plus system time of all threads of this process since it began, so only the difference of
// two readings means anything. RUSAGE_SELF leaves child processes out, which keeps the emulated
// programmers from being counted.
double CpuSecondsOfThisProcess()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Side {
    double CpuSeconds = 0;
    double WallSeconds = 0;
    int Passed = 0;
    // 1.92 s over 96 chips gives 20 ms. With no chip passed it gives 0 instead of dividing by
    // zero, and main takes that 0 as "no figure".
    double CpuPerChipMs() const { return Passed > 0 ? 1000 * CpuSeconds / Passed : 0; }
};

// The caller owns the programmers and must keep the vector for as long as a side uses their ports.
std::vector<std::unique_ptr<EmulatedProgrammer>> StartLine(const std::string& emu, const fs::path& chips)
{
    std::vector<std::unique_ptr<EmulatedProgrammer>> line;
    for (int i = 0; i < Programmers; ++i) {
        char serial[16];
        // Each programmer gets its own serial, its last byte running from 01 to 10 in hex. The
        // text is 11 characters and a terminator, within the 16 bytes.
        std::snprintf(serial, sizeof serial, "00:1c:a5:%02x", i + 1);
        line.push_back(std::make_unique<EmulatedProgrammer>(
            emu, std::vector<std::string>{"--family", "24", "--size", SizeName, "--paced", "--serial", serial, "--take-out",
                                          chips.string(), "--empty-for", "1000"}));
    }
    return line;
}

Side RunCli(const std::string& cli, const fs::path& folder, const fs::path& image,
            const std::vector<std::unique_ptr<EmulatedProgrammer>>& line, int chips)
{
    const fs::path log = folder / "cli.csv";
    // The chip, the raw image format and the numbering (address 0x10, 4 bytes, from 1) match the
    // settings RunWindow fills in; a change on one side only would make the two figures
    // incomparable.
    std::vector<std::string> command{cli, "--family", "24", "--size", SizeName, "--format", "bin", "produce",
                                     image.string(), "--count", std::to_string(chips), "--serial", "0x10:4:1",
                                     "--counter", (folder / "cli.counter").string(), "--log", log.string()};
    for (const auto& programmer : line) {
        command.push_back("--port");
        command.push_back(programmer->port());
    }
    const vetlis::bench::ChildCost cost = vetlis::bench::RunToEnd(command, (folder / "cli.out").string());
    if (cost.ExitCode != 0)
        std::fprintf(stderr, "bench_production_window: vetlis-cli produce ended with %d (%s)\n", cost.ExitCode,
                     (folder / "cli.out").c_str());
    // The chips are counted from the log, not taken from the count asked for, so a run that ended
    // early is divided by what it really passed.
    return {cost.CpuSeconds(), cost.WallSeconds, vetlis::bench::PassedIn(log)};
}

// Measures from the start of the line until it is idle again. Timeouts are reported on stderr and
// the figures are still returned, with whatever number of chips passed.
Side RunWindow(const fs::path& folder, const fs::path& image,
               const std::vector<std::unique_ptr<EmulatedProgrammer>>& line, int chips)
{
    using namespace vetlis;
    ProductionSettings settings;
    QList<PortChoice> ports;
    for (int i = 0; i < Programmers; ++i) {
        const QString port = QString::fromStdString(line[static_cast<std::size_t>(i)]->port());
        // The same port path goes into the list the window is offered and into the saved settings.
        ports.append({QStringLiteral("программатор %1").arg(i + 1), port});
        settings.Ports.append({port, QString()});
    }
    settings.Chip = {0, 4};   // "24 (I2C)", "16"
    settings.ImageFile = QString::fromStdString(image.string());
    settings.Format = ImageFormat::PlainBinary;
    settings.Numbered = true;
    settings.SerialAddress = 0x10;
    settings.SerialWidth = 4;
    settings.FirstSerial = 1;
    settings.CounterFile = QString::fromStdString((folder / "window.counter").string());
    settings.LogFile = QString::fromStdString((folder / "window.csv").string());
    // A settings file in the scratch folder, so the run neither reads nor changes a person's own
    // settings. It is filled before the window is built on it.
    QSettings store(QString::fromStdString((folder / "vetlis.ini").string()), QSettings::IniFormat);
    SaveProductionSettings(store, settings);

    // The window is given the board, and the line is given both; declared in this order, they are
    // destroyed in reverse, users first.
    ProductionBoard board;
    ProductionWindow window(board, store, ports);
    ProductionLine production(window, board);
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "bench_production_window: the window was not shown\n");
    // Lets the events left from showing the window run before the first CPU reading, so they are
    // not charged to the chips.
    QTest::qWait(200);

    QElapsedTimer clock;
    const double cpuBefore = CpuSecondsOfThisProcess();
    clock.start();
    window.StartOrStop();
    const int minutes = 10;
    // qWaitFor keeps the event loop turning while it waits, for 600,000 ms at most.
    if (!QTest::qWaitFor([&] { return board.Totals().Passed >= chips; }, minutes * 60 * 1000))
        std::fprintf(stderr, "bench_production_window: the window's line did not pass %d chips\n", chips);
    // The same call that started the line now stops it. The wait for Idle is inside the measured
    // span.
    window.StartOrStop();
    if (!QTest::qWaitFor([&] { return board.Line() == LineState::Idle; }, 60 * 1000))
        std::fprintf(stderr, "bench_production_window: the window's line did not stop\n");
    // Braces evaluate left to right, so the CPU is read first. The total is read anew after the
    // stop, since it can have gone past the number asked for.
    return {CpuSecondsOfThisProcess() - cpuBefore, clock.elapsed() / 1000.0, board.Totals().Passed};
}

} // namespace

int main(int argc, char** argv)
{
    const auto arguments = vetlis::bench::ParseBenchArguments(
        argc, argv, "bench_production_window --cli PATH --emu PATH [--chips N]", {"--cli", "--emu", "--chips"},
        {"--cli", "--emu"});
    const int chips = arguments.Count("--chips", 6 * Programmers);
    // Has to be set before QApplication is constructed, which is when Qt picks its platform; a
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const fs::path folder = fs::temp_directory_path() / ("bench_production_window." + std::to_string(getpid()));
    fs::create_directories(folder / "chips");
    const fs::path image = folder / "image.bin";
    {
        std::ofstream out(image, std::ios::binary);
        // The bytes start 7, 138, 13. As 131 is odd, every 256 in a row hold each value once,
        // eight times over in the image.
        for (std::uint32_t i = 0; i < ChipBytes; ++i)
            out.put(static_cast<char>((i * 131 + 7) & 0xFF));
    }

    Side cli;
    Side window;
    {
        std::fprintf(stderr, "bench_production_window: vetlis-cli produce, %d programmers, %d chips\n", Programmers,
                     chips);
        // The block ends this line's life before the window's programmers are started, so the two
        // sides never run at once.
        const auto line = StartLine(arguments.Text("--emu"), folder / "chips");
        cli = RunCli(arguments.Text("--cli"), folder, image, line, chips);
    }
    {
        std::fprintf(stderr, "bench_production_window: the production window, %d programmers, %d chips\n",
                     Programmers, chips);
        const auto line = StartLine(arguments.Text("--emu"), folder / "chips");
        window = RunWindow(folder, image, line, chips);
    }
    fs::remove_all(folder);

    // 30 ms against 20 ms gives 1.50; 0 stands for a command line side without a figure.
    const double ratio = cli.CpuPerChipMs() > 0 ? window.CpuPerChipMs() / cli.CpuPerChipMs() : 0;
    std::printf("## The production window against vetlis-cli produce, %d paced programmers\n\n", Programmers);
    std::printf("load average %s\n\n", vetlis::bench::LoadAverage().c_str());
    std::printf("| side | chips passed | wall s | CPU s | CPU per chip ms |\n|---|---|---|---|---|\n");
    std::printf("| vetlis-cli produce | %d | %.1f | %.2f | %.1f |\n", cli.Passed, cli.WallSeconds, cli.CpuSeconds,
                cli.CpuPerChipMs());
    std::printf("| production window | %d | %.1f | %.2f | %.1f |\n", window.Passed, window.WallSeconds,
                window.CpuSeconds, window.CpuPerChipMs());
    // A ratio of 0 would pass the upper limit, so it must also be above 0: a side that passed no
    // chips counts as missed.
    std::printf("\nwindow / command line, CPU per chip: %.2f x (target <= %.0f x): %s\n", ratio, TargetRatio,
                ratio > 0 && ratio <= TargetRatio ? "met" : "missed");
    return 0;
}
