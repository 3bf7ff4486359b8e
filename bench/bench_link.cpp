// vetlis-cli against the emulated programmer: how close whole-chip writes,
// reads and compares come to the limit of the line, the tool's CPU share while
// it waits on the line, the bare exchange rate, and the peak memory of a read.
// Usage: bench_link --cli PATH --emu PATH --summary FILE [--runs N] [--rate-runs N]
// Prints its detail tables (Markdown) on stdout, what it is doing on stderr,
// and appends one row per target to FILE: | item | benchmark | measured | target | result |

#include "Figures.h"
#include "BenchArguments.h"
#include "ChildProcess.h"
#include "EmulatedProgrammer.h"
#include "ReferenceClient.h"
#include "WireBudget.h"
#include "Workspace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vetlis::bench;

namespace {

// The two chips of the measurements, both "24 (I2C)".
const ChipShape Chips[] = {{"64", 8192, 32, 1}, {"512", 65536, 32, 1}};
// References into the array rather than copies: measureLine() recognises the small chip by its
// address, which a copy would not share.
const ChipShape& SmallChip = Chips[0];
const ChipShape& LargeChip = Chips[1];

// The page write time in seconds, for the lower bound. The option below gives the emulator the
// same time in milliseconds, so the two must change together or the ratios lose their meaning.
constexpr double PageSeconds = 0.005;
constexpr const char* PageTimeOption = "5";
// Limits for the verdicts. The target texts in the summary rows are written out separately and
// have to be kept in step.
constexpr double RatioTarget = 1.03;
// A fraction of wall time, compared with the share before that is scaled to percent for printing.
constexpr double CpuShareTarget = 0.05;
constexpr double RateTarget = 10000;
constexpr double MemoryTargetMiB = 30;
constexpr int StartupRuns = 7;

// RateRuns is separate from Runs because the unpaced rate measurement is repeated on its own
// schedule.
struct Settings {
    std::string Cli;
    std::string Emu;
    std::string Summary;
    int Runs = 3;
    int RateRuns = 5;
};

// The values already in Settings are passed to Count() as fallbacks for the two run counts, which
// the usage line shows as optional.
Settings ParseArguments(int argc, char** argv)
{
    const BenchArguments arguments = ParseBenchArguments(
        argc, argv, "bench_link --cli PATH --emu PATH --summary FILE [--runs N] [--rate-runs N]",
        {"--cli", "--emu", "--summary", "--runs", "--rate-runs"}, {"--cli", "--emu", "--summary"});
    Settings settings;
    settings.Cli = arguments.Text("--cli");
    settings.Emu = arguments.Text("--emu");
    settings.Summary = arguments.Text("--summary");
    settings.Runs = arguments.Count("--runs", settings.Runs);
    settings.RateRuns = arguments.Count("--rate-runs", settings.RateRuns);
    return settings;
}

const char* Verdict(bool met)
{
    return met ? "met" : "missed";
}

// Whole KiB only, the remainder is dropped: 65536 gives "64 KiB", and 1536 would give "1 KiB".
std::string KiB(std::uint32_t bytes)
{
    return std::to_string(bytes / 1024) + " KiB";
}

// Each measurement prints its own section and adds its summary rows. They share the start-up
// medians and the reads kept by measureLine(), so run() fixes their order.
class Bench {
public:
    explicit Bench(const Settings& settings) : settings_(settings) {}

    void run();

private:
    std::vector<std::string> emulatorOptions(const ChipShape& chip, bool paced, Operation operation) const;
    ChildCost runTool(Operation operation, const ChipShape& chip, bool paced, const std::vector<std::string>& prefix = {});
    double runReference(Operation operation, const ChipShape& chip, bool paced);
    void measureStartup();
    void measureLine();
    void measureRate();
    void measureMemory();
    void summary(int item, const std::string& benchmark, const std::string& measured,
                 const std::string& target, bool met);

    // A reference, so the Settings object must live longer than the Bench.
    const Settings& settings_;
    Workspace work_{Chips};
    // Opened by run(); summary() relies on that and does not test it.
    std::FILE* summary_ = nullptr;
    // Median start-up cost in seconds, zero until measureStartup() has run.
    double startupWall_ = 0;
    double startupCpu_ = 0;
    // Full costs of the paced 8 KiB reads, kept so that the CPU section can reuse them instead of
    // running the reads again.
    std::vector<ChildCost> pacedSmallReads_;
};

// Builds the emulator's command line for one run. Tool and reference client both get their options
// here, which keeps their conditions the same.
std::vector<std::string> Bench::emulatorOptions(const ChipShape& chip, bool paced, Operation operation) const
{
    std::vector<std::string> options{"--family", "24", "--size", chip.SizeName};
    // The page time is passed only when pacing is on; an unpaced run gets neither option.
    if (paced)
        options.insert(options.end(), {"--paced", "--page-time", PageTimeOption});
    // A write starts without a loaded image and has the chip's final contents saved for checking.
    // Read and compare need the image in the chip from the start.
    if (operation == Operation::Write)
        options.insert(options.end(), {"--save", work_.path("written.bin")});
    else
        options.insert(options.end(), {"--load", work_.imagePath(chip)});
    return options;
}

// One vetlis-cli run on a fresh emulator, checked for its result: a write must
// leave the image in the chip, a read must bring it into the file.
ChildCost Bench::runTool(Operation operation, const ChipShape& chip, bool paced, const std::vector<std::string>& prefix)
{
    const std::string readTarget = work_.path("read.bin");
    const std::string written = work_.path("written.bin");
    // Results of an earlier run are removed first, otherwise a run that produced no file could
    // pass the checks below on the old one.
    unlink(readTarget.c_str());
    unlink(written.c_str());

    // Has to exist before the command is built, because the command needs its port.
    EmulatedProgrammer programmer(settings_.Emu, emulatorOptions(chip, paced, operation));
    // The prefix goes in front of vetlis-cli, so a wrapper such as /usr/bin/time can start it;
    // RunToEnd() then runs the wrapper.
    std::vector<std::string> command = prefix;
    command.insert(command.end(), {settings_.Cli, "--port", programmer.port(), "--family", "24", "--size",
                                   chip.SizeName, "--format", "bin", OperationName(operation)});
    // A read names the file to create, while write and compare take the chip's image as their
    // input.
    if (operation == Operation::Read)
        command.insert(command.end(), {"--yes", readTarget});
    else
        command.push_back(work_.imagePath(chip));

    const std::string log = work_.path("cli.log");
    const ChildCost cost = RunToEnd(command, log);
    // The emulator is stopped before its saved file is examined, and the result tells whether that
    // save can be relied on. It matters for writes only.
    const bool saved = programmer.stop();
    const auto& image = work_.image(chip);
    // Checked before the contents, so that a failed run reports the tool's own output rather than
    // a mere difference. For a compare the exit code is the whole check.
    if (cost.ExitCode != 0) {
        const auto output = ReadFile(log);
        throw std::runtime_error("vetlis-cli " + std::string(OperationName(operation)) + " failed: " +
                                 std::string(output.begin(), output.end()));
    }
    if (operation == Operation::Read && ReadFile(readTarget) != image)
        throw std::runtime_error("the file read differs from the chip");
    // When the save failed, the test ends at !saved and the file is not read at all.
    if (operation == Operation::Write && (!saved || ReadFile(written) != image))
        throw std::runtime_error("the chip written differs from the image");
    return cost;
}

// The counterpart of runTool() for the reference client, on an emulator of its own with the same
// options. Callers use the result as seconds and subtract no start-up from it.
double Bench::runReference(Operation operation, const ChipShape& chip, bool paced)
{
    EmulatedProgrammer programmer(settings_.Emu, emulatorOptions(chip, paced, operation));
    return ReferenceRun(programmer.port(), operation, chip, work_.image(chip));
}

void Bench::summary(int item, const std::string& benchmark, const std::string& measured,
                    const std::string& target, bool met)
{
    std::fprintf(summary_, "| %d | %s | %s | %s | %s |\n", item, benchmark.c_str(), measured.c_str(),
                 target.c_str(), Verdict(met));
    // Flushed row by row, so that an exception in a later measurement does not cost the rows
    // already earned.
    std::fflush(summary_);
}

// What a run costs before and after the operation itself: process start, Qt,
// argument parsing, exit. A no-op command stands for it.
void Bench::measureStartup()
{
    std::vector<double> walls, cpus;
    for (int i = 0; i < StartupRuns; ++i) {
        const ChildCost cost = RunToEnd({settings_.Cli, "chips"}, work_.path("chips.log"));
        if (cost.ExitCode != 0)
            throw std::runtime_error("vetlis-cli chips failed");
        walls.push_back(cost.WallSeconds);
        cpus.push_back(cost.CpuSeconds());
    }
    // Medians keep one slow start, such as the first with cold caches, from shifting every figure
    // that subtracts them.
    startupWall_ = Median(walls);
    startupCpu_ = Median(cpus);
    std::printf("Start-up: `vetlis-cli chips`, median of %d runs: wall %.1f ms, CPU %.1f ms. "
                "It is subtracted from the wall time of a run to give the operation time.\n\n",
                StartupRuns, startupWall_ * 1e3, startupCpu_ * 1e3);
}

// Runs each chip and operation against the paced emulator and prints section 1, then works out
// section 2 from the small reads collected on the way. The start-up medians must be known by then.
void Bench::measureLine()
{
    std::printf("### 1. Line efficiency (paced emulator, page write %s ms, median of %d runs)\n\n",
                PageTimeOption, settings_.Runs);
    std::printf("| operation | chip | exchanges | wire bytes | page writes | lower bound s | process wall s "
                "| operation s | ratio | process ratio | reference client s | reference ratio | operation ÷ reference "
                "| result |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const ChipShape& chip : Chips) {
        for (const Operation operation : {Operation::Write, Operation::Read, Operation::Compare}) {
            const WireBudget budget = WholeChipBudget(operation, chip.Size, chip.PageSize);
            const double bound = budget.Seconds(ByteSeconds, PageSeconds);
            std::vector<double> walls, references;
            for (int run = 0; run < settings_.Runs; ++run) {
                std::fprintf(stderr, "  %s %s, run %d of %d\n", OperationName(operation), KiB(chip.Size).c_str(),
                             run + 1, settings_.Runs);
                const ChildCost cost = runTool(operation, chip, true);
                walls.push_back(cost.WallSeconds);
                // Compares addresses, which works because the loop variable is a reference into
                // Chips and SmallChip refers to the same element.
                if (operation == Operation::Read && &chip == &SmallChip)
                    pacedSmallReads_.push_back(cost);
                // The client runs right after the tool in each pass, so both medians come from the
                // same stretch of time.
                references.push_back(runReference(operation, chip, true));
            }
            const double wall = Median(walls);
            // With a wall time of 2.10 s, a start-up of 0.05 s and a bound of 2.00 s, the
            // operation takes 2.05 s. The ratio is 1.025, which meets the target, while the
            // process ratio is 1.05.
            const double operationTime = wall - startupWall_;
            const double reference = Median(references);
            const double ratio = operationTime / bound;
            std::printf("| %s | \"%s\" (%s) | %u | %llu | %u | %.3f | %.3f | %.3f | %.4f | %.4f | %.3f | %.4f "
                        "| %.4f | %s |\n",
                        OperationName(operation), chip.SizeName, KiB(chip.Size).c_str(), budget.Exchanges,
                        static_cast<unsigned long long>(budget.Bytes), budget.PageWrites, bound, wall,
                        operationTime, ratio, wall / bound, reference, reference / bound, operationTime / reference,
                        Verdict(ratio <= RatioTarget));
            std::fflush(stdout);
            char measured[96];
            std::snprintf(measured, sizeof measured, "%.4f (process %.4f, reference client %.4f)", ratio,
                          wall / bound, reference / bound);
            // Only the ratio without start-up is judged; the process and reference ratios in the
            // text are there for comparison.
            summary(1, "line efficiency, " + std::string(OperationName(operation)) + " " + KiB(chip.Size) +
                           ": operation time / lower bound", measured, "≤ 1.03", ratio <= RatioTarget);
        }
    }
    std::printf("\n");

    std::vector<double> processShares, operationShares;
    // Shares are formed per run before the median. A run with 0.06 s of CPU in 2.05 s of wall is
    // 2.93 %; less a start-up of 0.04 s and 0.05 s, it is 0.02 / 2.00 = 1 %.
    for (const ChildCost& cost : pacedSmallReads_) {
        processShares.push_back(cost.CpuSeconds() / cost.WallSeconds);
        operationShares.push_back((cost.CpuSeconds() - startupCpu_) / (cost.WallSeconds - startupWall_));
    }
    const double processShare = Median(processShares);
    const double operationShare = Median(operationShares);
    std::printf("### 2. CPU during the paced 8 KiB read (median of %d runs)\n\n"
                "Whole process (user + system) / wall: %.2f %%. Less the start-up's CPU and wall: %.2f %%.\n\n",
                settings_.Runs, processShare * 100, operationShare * 100);
    char measured[64];
    std::snprintf(measured, sizeof measured, "%.2f %% (operation alone %.2f %%)", processShare * 100,
                  operationShare * 100);
    // The verdict is on the whole process, start-up included; the share of the operation alone is
    // only reported.
    summary(2, "CPU (user + system) / wall, whole vetlis-cli process, paced 8 KiB read", measured, "≤ 5 %",
            processShare <= CpuShareTarget);
}

// Without pacing the line no longer sets the speed, so the time left is that of the tool, the
// emulator and the system between them.
void Bench::measureRate()
{
    const WireBudget budget = WholeChipBudget(Operation::Read, LargeChip.Size, LargeChip.PageSize);
    std::vector<double> rates, processRates, referenceRates;
    for (int run = 0; run < settings_.RateRuns; ++run) {
        std::fprintf(stderr, "  unpaced read 64 KiB, run %d of %d\n", run + 1, settings_.RateRuns);
        const ChildCost cost = runTool(Operation::Read, LargeChip, false);
        // The exchange count comes from the budget, not from counting on the line. As an example,
        // 2048 exchanges in 0.25 s with 0.05 s of start-up give 2048 / 0.20 = 10240 per second.
        rates.push_back(budget.Exchanges / (cost.WallSeconds - startupWall_));
        processRates.push_back(budget.Exchanges / cost.WallSeconds);
        referenceRates.push_back(budget.Exchanges / runReference(Operation::Read, LargeChip, false));
    }
    const double rate = Median(rates);
    std::printf("### 3. Exchange rate (unpaced emulator, 64 KiB read, %u exchanges, median of %d runs)\n\n"
                "vetlis-cli: %.0f exchanges/s over the operation time (%.0f over the process wall time); "
                "reference client: %.0f exchanges/s.\nEvery run:", budget.Exchanges, settings_.RateRuns,
                rate, Median(processRates), Median(referenceRates));
    for (const double each : rates)
        std::printf(" %.0f", each);
    std::printf("\n\n");
    char measured[96];
    std::snprintf(measured, sizeof measured, "%.0f /s (reference client %.0f /s)", rate, Median(referenceRates));
    summary(3, "exchange rate, unpaced 64 KiB read, operation time", measured, "≥ 10 000 /s", rate >= RateTarget);
}

void Bench::measureMemory()
{
    std::fprintf(stderr, "  peak memory of an unpaced 64 KiB read\n");
    const std::string rssFile = work_.path("rss.txt");
    // time writes the peak resident size in KiB to its own file, apart from the tool's output.
    // runTool() still checks the data read, so the figure belongs to a read that succeeded.
    runTool(Operation::Read, LargeChip, false, {"/usr/bin/time", "-f", "%M", "-o", rssFile});
    const auto text = ReadFile(rssFile);
    // atof() reads the leading number and gives 0 for text without one, which the next check turns
    // into an error instead of a flattering result.
    const double kib = std::atof(std::string(text.begin(), text.end()).c_str());
    if (kib <= 0)
        throw std::runtime_error("/usr/bin/time gave no peak resident size");
    // For example, 25600 KiB is 25.0 MiB, within the limit.
    const double mib = kib / 1024;
    std::printf("### 5. Memory\n\nPeak resident size of vetlis-cli during an unpaced 64 KiB read "
                "(/usr/bin/time -f %%M): %.0f KiB = %.1f MiB.\n\n", kib, mib);
    char measured[48];
    std::snprintf(measured, sizeof measured, "%.1f MiB", mib);
    summary(5, "peak resident size of vetlis-cli, 64 KiB read", measured, "≤ 30 MB", mib <= MemoryTargetMiB);
}

// measureStartup() must come before the line and rate measurements, which subtract its medians.
// The memory measurement depends on neither.
void Bench::run()
{
    // Appends, so rows written by earlier runs remain.
    summary_ = std::fopen(settings_.Summary.c_str(), "a");
    if (!summary_)
        throw std::runtime_error("cannot append to " + settings_.Summary);
    const std::string loadBefore = LoadAverage();
    measureStartup();
    measureLine();
    measureRate();
    measureMemory();
    std::printf("Load average (1, 5, 15 min) before: %s, after: %s.\n", loadBefore.c_str(), LoadAverage().c_str());
    std::fclose(summary_);
}

} // namespace

// Any standard exception from the measurements ends in a message and exit status 1. A missed
// target does not change the status, so a caller has to look at the summary rows.
int main(int argc, char** argv)
{
    const Settings settings = ParseArguments(argc, argv);
    try {
        Bench(settings).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_link: %s\n", error.what());
        return 1;
    }
    return 0;
}
