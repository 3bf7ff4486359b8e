// vetlis-cli and the reference client against an emulated programmer behind a
// USB adapter whose latency timer holds every short reply: a 64 KiB read and
// write at the FTDI default of 16 ms and at the 1 ms the low-latency flag or
// the udev rule give, beside the line's lower bound.
// Usage: bench_usb --cli PATH --emu PATH [--runs N]
// Prints a Markdown table on stdout, what it is doing on stderr.

#include "Figures.h"
#include "BenchArguments.h"
#include "ChildProcess.h"
#include "EmulatedProgrammer.h"
#include "ReferenceClient.h"
#include "WireBudget.h"
#include "Workspace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vetlis::bench;

namespace {

// 65536 bytes in 32-byte pages, so a whole-chip pass covers 2048 pages. The budgets, the emulator
// options and the image compared after each run are all taken from this one shape.
const ChipShape Chip{"512", 65536, 32, 1};
// The same page time as PageTimeOption, here in seconds for the computed bounds and there in
// milliseconds for the emulator. The two must change together, or the measured times are set
// against bounds for a different chip.
constexpr double PageSeconds = 0.005;
constexpr const char* PageTimeOption = "5";
constexpr int LatenciesMs[] = {16, 1};

// Filled once by ParseArguments. The Runs default of 1 is also the fallback used when --runs is
// absent.
struct Settings {
    std::string Cli;
    std::string Emu;
    int Runs = 1;
};

Settings ParseArguments(int argc, char** argv)
{
    const BenchArguments arguments = ParseBenchArguments(
        argc, argv, "bench_usb --cli PATH --emu PATH [--runs N]", {"--cli", "--emu", "--runs"}, {"--cli", "--emu"});
    Settings settings;
    settings.Cli = arguments.Text("--cli");
    settings.Emu = arguments.Text("--emu");
    settings.Runs = arguments.Count("--runs", settings.Runs);
    return settings;
}

// Stop-and-wait behind the adapter: a reply leaves the adapter on a tick, the
// next request follows it, so every exchange takes whole ticks, at least its
// own line time rounded up. Both SelectChip exchanges are under 1 ms on the line.
double AdapterFloor(Operation operation, int latencyMs)
{
    const double tick = latencyMs / 1000.0;
    const WireBudget one = WholeChipBudget(operation, Chip.PageSize, Chip.PageSize);
    const WireBudget two = WholeChipBudget(operation, 2 * Chip.PageSize, Chip.PageSize);
    // Subtracting the one-page budget from the two-page one cancels what both share, such as the
    // selects, and leaves the time of one block.
    const double block = two.Seconds(ByteSeconds, PageSeconds) - one.Seconds(ByteSeconds, PageSeconds);
    const WireBudget whole = WholeChipBudget(operation, Chip.Size, Chip.PageSize);
    // The two exchanges taken off are the SelectChip ones, added back below as one tick each.
    const unsigned blocks = whole.Exchanges - 2;
    // A block of 5.2 ms, for example, takes one tick at 16 ms but six at 1 ms. The small
    // subtraction keeps a block that is an exact number of ticks from being rounded up to one more
    // by floating-point error.
    return blocks * std::ceil(block / tick - 1e-9) * tick + 2 * tick;
}

class Bench {
public:
    explicit Bench(const Settings& settings) : settings_(settings) {}
    void run();

private:
    std::vector<std::string> emulatorOptions(Operation operation, int latencyMs) const;
    double runTool(Operation operation, int latencyMs);
    double runReference(Operation operation, int latencyMs);

    // Held by reference, so the Settings must outlive the Bench; main keeps them in a local for
    // that.
    const Settings& settings_;
    Workspace work_{std::span(&Chip, 1)};
};

std::vector<std::string> Bench::emulatorOptions(Operation operation, int latencyMs) const
{
    std::vector<std::string> options{"--family", "24", "--size", Chip.SizeName, "--paced", "--page-time",
                                     PageTimeOption, "--usb-latency", std::to_string(latencyMs)};
    // A write starts without a loaded image and has the emulator save its memory for comparison; a
    // read starts from the known image.
    if (operation == Operation::Write)
        options.insert(options.end(), {"--save", work_.path("written.bin")});
    else
        options.insert(options.end(), {"--load", work_.imagePath(Chip)});
    return options;
}

// One checked vetlis-cli run on a fresh emulator; its process wall time.
double Bench::runTool(Operation operation, int latencyMs)
{
    const std::string readTarget = work_.path("read.bin");
    const std::string written = work_.path("written.bin");
    // Results of an earlier run must go, or a run that produced nothing could pass the comparison
    // on the old file. A file that is not there yet is no error here.
    unlink(readTarget.c_str());
    unlink(written.c_str());

    EmulatedProgrammer programmer(settings_.Emu, emulatorOptions(operation, latencyMs));
    std::vector<std::string> command{settings_.Cli, "--port", programmer.port(), "--family", "24", "--size",
                                     Chip.SizeName, "--format", "bin", OperationName(operation)};
    if (operation == Operation::Read)
        command.insert(command.end(), {"--yes", readTarget});
    else
        command.push_back(work_.imagePath(Chip));

    const ChildCost cost = RunToEnd(command, work_.path("cli.log"));
    // Stopped after the timed run, so the shutdown is not in the figure, and before written.bin is
    // read, since the saved chip is compared below. Only a write depends on the save having
    // succeeded.
    const bool saved = programmer.stop();
    if (cost.ExitCode != 0)
        throw std::runtime_error("vetlis-cli " + std::string(OperationName(operation)) + " failed");
    if (operation == Operation::Read && ReadFile(readTarget) != work_.image(Chip))
        throw std::runtime_error("the file read differs from the chip");
    if (operation == Operation::Write && (!saved || ReadFile(written) != work_.image(Chip)))
        throw std::runtime_error("the chip written differs from the image");
    return cost.WallSeconds;
}

// Starts its own emulator with the same options as runTool, so neither client meets a chip or line
// state left by the other.
double Bench::runReference(Operation operation, int latencyMs)
{
    EmulatedProgrammer programmer(settings_.Emu, emulatorOptions(operation, latencyMs));
    return ReferenceRun(programmer.port(), operation, Chip, work_.image(Chip));
}

// Each run measures both clients back to back, so a slow change in the machine's load falls on
// both. With N runs this starts 8N emulators: two latencies, two operations, two clients.
void Bench::run()
{
    std::printf("### USB adapter latency (paced emulator behind a modelled FTDI adapter, 64 KiB, "
                "median of %d run%s)\n\n", settings_.Runs, settings_.Runs == 1 ? "" : "s");
    std::printf("| operation | latency timer | exchanges | line bound s | adapter floor s | vetlis-cli s "
                "| ÷ line bound | reference client s | ÷ line bound | vetlis-cli ÷ reference |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    for (const int latencyMs : LatenciesMs) {
        for (const Operation operation : {Operation::Read, Operation::Write}) {
            const WireBudget budget = WholeChipBudget(operation, Chip.Size, Chip.PageSize);
            // Takes no account of the latency timer, so an operation has the same bound in its 16
            // ms and 1 ms rows, and the ratios to it show what the adapter adds.
            const double bound = budget.Seconds(ByteSeconds, PageSeconds);
            std::vector<double> tools, references;
            for (int run = 0; run < settings_.Runs; ++run) {
                std::fprintf(stderr, "  %s 64 KiB at %d ms, run %d of %d\n", OperationName(operation), latencyMs,
                             run + 1, settings_.Runs);
                tools.push_back(runTool(operation, latencyMs));
                references.push_back(runReference(operation, latencyMs));
            }
            const double tool = Median(tools);
            const double reference = Median(references);
            std::printf("| %s | %d ms | %u | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %.4f |\n",
                        OperationName(operation), latencyMs, budget.Exchanges, bound,
                        AdapterFloor(operation, latencyMs), tool, tool / bound, reference, reference / bound,
                        tool / reference);
            // Each row appears as soon as it is measured, even when stdout goes to a file or pipe.
            std::fflush(stdout);
        }
    }
    std::printf("\nvetlis-cli s is the whole process's wall time (start-up included); the reference client's "
                "is its first request to its last reply.\n");
}

} // namespace

int main(int argc, char** argv)
{
    const Settings settings = ParseArguments(argc, argv);
    try {
        // Built inside the try, so a failure while preparing the workspace ends in the same
        // message and exit code 1 as a failed or mismatching run. The first such failure ends the
        // whole benchmark.
        Bench(settings).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_usb: %s\n", error.what());
        return 1;
    }
    return 0;
}
