// vetlis-cli beside the minimal write/poll/read client, both against the same
// paced emulated programmer, for the largest chip of each family and 8 KiB:
// wall time as a ratio to the line bound and to the client, CPU share, CPU per
// exchange, and the system calls per exchange (strace -c -f).
// Usage: bench_families --cli PATH --emu PATH --summary FILE [--runs N] [--no-strace]
// Prints its tables (Markdown) on stdout, what it is doing on stderr, and
// appends one row per target to FILE: | item | benchmark | measured | target | result |

#include "Figures.h"
#include "BenchArguments.h"
#include "ToolRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vetlis::bench;

namespace {

// SizeName is a label, not something to calculate with: "64" and "640" both stand for 8192 bytes.
// The same table builds the Workspace, so a chip added here is both prepared and measured, and the
// rows come out in this order.
const ChipShape Chips[] = {
    {"64", 8192, 32, 1, "24", 1, 0x20, 0x21},
    {"512", 65536, 32, 1, "24", 1, 0x20, 0x21},
    {"640", 8192, 32, 1, "25", 2, 0x30, 0x31},
    {"256", 32768, 32, 1, "25", 2, 0x30, 0x31},
    {"86", 2048, 1, 2, "93", 3, 0x40, 0x41},
};
// Picks the chip whose read CPU shares measureChip() keeps for the closing figure in run(). It
// must equal the Size of an entry in Chips, or that list stays empty and SpreadOf() has nothing to
// take a median from.
constexpr std::uint32_t CpuChipSize = 65536;

// First column of each summary row, and the same number as in the heading that run() prints.
constexpr int SummaryItem = 6;
// The limits below decide "met" or "missed". The target texts in the summary rows are separate
// literals, so a changed limit needs its text changed too.
constexpr double ClientRatioTarget = 1.01;
constexpr double CallsPerExchangeTarget = 4;
// A fraction of wall time, while the measured shares are in percent; run() multiplies it by 100
// before comparing.
constexpr double CpuShareTarget = 0.02;
constexpr double CpuPerExchangeRatioTarget = 1.5;
constexpr int StartupRuns = 5;

// The initial values are the defaults for the options that may be left out on the command line.
struct Settings {
    std::string Cli;
    std::string Emu;
    std::string Summary;
    int Runs = 3;
    bool Strace = true;
};

// Turns the command line into Settings. The current value of Runs is handed to Count() as the
// fallback, so the default stays in one place, and --no-strace is stored inverted.
Settings ParseArguments(int argc, char** argv)
{
    const BenchArguments arguments = ParseBenchArguments(
        argc, argv, "bench_families --cli PATH --emu PATH --summary FILE [--runs N] [--no-strace]",
        {"--cli", "--emu", "--summary", "--runs"}, {"--cli", "--emu", "--summary"}, {"--no-strace"});
    Settings settings;
    settings.Cli = arguments.Text("--cli");
    settings.Emu = arguments.Text("--emu");
    settings.Summary = arguments.Text("--summary");
    settings.Runs = arguments.Count("--runs", settings.Runs);
    settings.Strace = !arguments.Has("--no-strace");
    return settings;
}

// Median and the range of the runs around it.
struct Spread {
    double Median = 0;
    double Low = 0;
    double High = 0;
};

// Takes a copy, so sorting leaves the caller's runs in their own order. The vector must hold at
// least one value, since the first, middle and last elements are read without a check.
Spread SpreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An odd count has a middle value, an even one takes the mean of the two around it: 1, 2, 3, 6
    // gives (2 + 3) / 2 = 2.5.
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

// The format is applied to each of the three numbers, so it must take exactly one double. With
// "%.2f", a median of 1.5 between 1 and 2 becomes "1.50 (1.00–2.00)".
std::string Show(const Spread& spread, const char* format)
{
    char median[32], low[32], high[32];
    std::snprintf(median, sizeof median, format, spread.Median);
    std::snprintf(low, sizeof low, format, spread.Low);
    std::snprintf(high, sizeof high, format, spread.High);
    return std::string(median) + " (" + low + "–" + high + ")";
}

// For the 65536-byte entry this gives 24 "512" (64 KiB). The name serves as table cell, progress
// text and part of the summary's benchmark name.
std::string ChipName(const ChipShape& chip)
{
    return std::string(chip.Family) + " \"" + chip.SizeName + "\" (" + std::to_string(chip.Size / 1024) + " KiB)";
}

// The "calls" of strace -c's total row.
long TotalCalls(const std::string& straceSummary)
{
    // A file that cannot be opened yields no lines, so it ends in the same exception as a summary
    // without a total.
    std::ifstream in(straceSummary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        // The errors column is blank when no call failed, so the row has five or six words, but
        // calls stands before it and keeps index 3. "100.00 0.001200 2 600 12 total" gives 600.
        if (words.size() >= 5 && words.back() == "total")
            return std::atol(words[3].c_str());
    }
    throw std::runtime_error("no total in the strace summary " + straceSummary);
}

// Runs the measurements and holds what they share: the start-up medians that later figures
// subtract, the open summary file and the CPU shares kept for the end.
class Bench {
public:
    explicit Bench(const Settings& settings) : settings_(settings) {}

    void run();

private:
    // Command prefix to put before the program to trace. -f follows its children and threads, -c
    // counts calls instead of listing them, and -o keeps the count table apart from the program's
    // own output.
    std::vector<std::string> straceTo(const std::string& file) const
    {
        return {"/usr/bin/strace", "-f", "-c", "-o", file};
    }
    void measureStartup();
    void measureChip(const ChipShape& chip, Operation operation);
    void summary(const std::string& benchmark, const std::string& measured, const std::string& target, bool met);

    // Held by reference, so the Settings object must outlive the Bench; main() keeps it until the
    // end.
    const Settings& settings_;
    Workspace work_{Chips};
    // Null until run() opens it; summary() writes to it without a check.
    std::FILE* summary_ = nullptr;
    // Start-up medians, the first two in seconds. They are zero until measureStartup() has run,
    // and a subtraction before that would silently change nothing.
    double startupWall_ = 0;
    double startupCpu_ = 0;
    // Stays 0 when strace is switched off.
    double startupCalls_ = 0;
    // In percent of wall time, one value for each run.
    std::vector<double> largeReadCpuShares_;
};

void Bench::summary(const std::string& benchmark, const std::string& measured, const std::string& target, bool met)
{
    std::fprintf(summary_, "| %d | %s | %s | %s | %s |\n", SummaryItem, benchmark.c_str(), measured.c_str(),
                 target.c_str(), met ? "met" : "missed");
    // Each row is flushed at once, so the finished rows are on file even if a later measurement
    // throws.
    std::fflush(summary_);
}

// Estimates the fixed cost of a vetlis-cli process by running a command that exchanges nothing
// with a programmer. The medians go into the startup members for measureChip() to subtract.
void Bench::measureStartup()
{
    std::vector<double> walls, cpus, calls;
    for (int i = 0; i < StartupRuns; ++i) {
        const ChildCost cost = RunToEnd({settings_.Cli, "chips"}, work_.path("chips.log"));
        if (cost.ExitCode != 0)
            throw std::runtime_error("vetlis-cli chips failed");
        walls.push_back(cost.WallSeconds);
        cpus.push_back(cost.CpuSeconds());
        // The calls are counted in a second run of their own, because tracing slows a process and
        // would distort the wall and CPU times taken above.
        if (settings_.Strace) {
            const std::string trace = work_.path("chips.strace");
            const std::vector<std::string> prefix = straceTo(trace);
            std::vector<std::string> command = prefix;
            command.insert(command.end(), {settings_.Cli, "chips"});
            if (RunToEnd(command, work_.path("chips.log")).ExitCode != 0)
                throw std::runtime_error("strace vetlis-cli chips failed");
            calls.push_back(static_cast<double>(TotalCalls(trace)));
        }
    }
    const Spread wall = SpreadOf(walls);
    startupWall_ = wall.Median;
    startupCpu_ = SpreadOf(cpus).Median;
    std::printf("Start-up, `vetlis-cli chips` (%d runs): wall %s ms", StartupRuns,
                Show({wall.Median * 1e3, wall.Low * 1e3, wall.High * 1e3}, "%.1f").c_str());
    if (settings_.Strace) {
        // Without strace the calls vector is empty, so its median may be taken only inside this
        // branch.
        startupCalls_ = SpreadOf(calls).Median;
        std::printf(", system calls %.0f (subtracted from every run's count below)", startupCalls_);
    }
    std::printf(", CPU %.1f ms (subtracted from every run's CPU per exchange below).\n\n", startupCpu_ * 1e3);
    std::fflush(stdout);
}

// Measures one operation on one chip: the timed pairs first, then one traced run for the system
// calls, then a table row and the summary rows. It needs measureStartup() to have run and the
// summary file to be open.
void Bench::measureChip(const ChipShape& chip, Operation operation)
{
    const WireBudget budget = WholeChipBudget(operation, chip.Size, chip.PageSize);
    // The least time the line and the page writes allow for this operation. It does not depend on
    // the run, so it is worked out once.
    const double bound = budget.Seconds(ByteSeconds, PacedPageSeconds);
    std::vector<double> toolBound, clientBound, toolClient, operationClient, toolCpu, clientCpu;
    std::vector<double> toolExchangeCpu, clientExchangeCpu, exchangeCpuRatio;
    for (int run = 0; run < settings_.Runs; ++run) {
        std::fprintf(stderr, "  %s %s, run %d of %d\n", OperationName(operation), ChipName(chip).c_str(), run + 1,
                     settings_.Runs);
        // Tool and client run one after the other in the same pass, so a slow change in machine
        // load affects both halves of a pair about equally.
        const ChildCost tool = RunTool(settings_.Cli, settings_.Emu, work_, operation, chip, true);
        const ReferenceCost client = RunReference(settings_.Emu, work_, operation, chip, true);
        toolBound.push_back(tool.WallSeconds / bound);
        clientBound.push_back(client.WallSeconds / bound);
        // The ratio is formed within each pair and the median taken afterwards, which is not the
        // same as dividing two medians. A pair of 2.02 s and 2.00 s gives 1.01.
        toolClient.push_back(tool.WallSeconds / client.WallSeconds);
        // Start-up is taken off the tool alone: with 0.05 s of start-up, 2.05 s against a client's
        // 2.00 s gives 1.00.
        operationClient.push_back((tool.WallSeconds - startupWall_) / client.WallSeconds);
        toolCpu.push_back(100 * tool.CpuSeconds() / tool.WallSeconds);
        clientCpu.push_back(100 * client.CpuSeconds / client.WallSeconds);
        // Microseconds of CPU per exchange, the tool's start-up left out.
        const double toolMicros = 1e6 * (tool.CpuSeconds() - startupCpu_) / budget.Exchanges;
        const double clientMicros = 1e6 * client.CpuSeconds / budget.Exchanges;
        toolExchangeCpu.push_back(toolMicros);
        clientExchangeCpu.push_back(clientMicros);
        exchangeCpuRatio.push_back(toolMicros / clientMicros);
    }
    // Keeps the shares of this one case for run(), which reports them after the table is complete.
    if (operation == Operation::Read && chip.Size == CpuChipSize)
        largeReadCpuShares_ = toolCpu;

    // Without strace the cell keeps its dash. The zero in calls is then not judged either, as its
    // summary row is skipped below.
    std::string callsPerExchange = "—";
    double calls = 0;
    if (settings_.Strace) {
        std::fprintf(stderr, "  %s %s under strace\n", OperationName(operation), ChipName(chip).c_str());
        const std::string trace = work_.path("run.strace");
        // The cost returned here is dropped on purpose: a traced run is good for counting but not
        // for timing.
        RunTool(settings_.Cli, settings_.Emu, work_, operation, chip, true, straceTo(trace));
        // With 4300 calls in total, 300 of them start-up, and 1000 exchanges, this is (4300 - 300)
        // / 1000 = 4.00.
        calls = (static_cast<double>(TotalCalls(trace)) - startupCalls_) / budget.Exchanges;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", calls);
        callsPerExchange = text;
    }

    const Spread ratio = SpreadOf(toolClient);
    const Spread cpuRatio = SpreadOf(exchangeCpuRatio);
    // The thirteen cells must stay in the order of the header printed by run(). The CPU ratio is
    // not among them; it appears in the summary alone.
    std::printf("| %s | %s | %u | %.3f | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", ChipName(chip).c_str(),
                OperationName(operation), budget.Exchanges, bound, Show(SpreadOf(toolBound), "%.4f").c_str(),
                Show(SpreadOf(clientBound), "%.4f").c_str(), Show(ratio, "%.4f").c_str(),
                Show(SpreadOf(operationClient), "%.4f").c_str(), Show(SpreadOf(toolCpu), "%.2f").c_str(),
                Show(SpreadOf(clientCpu), "%.2f").c_str(), Show(SpreadOf(toolExchangeCpu), "%.0f").c_str(),
                Show(SpreadOf(clientExchangeCpu), "%.0f").c_str(), callsPerExchange.c_str());
    std::fflush(stdout);

    const std::string what = std::string(OperationName(operation)) + " " + ChipName(chip);
    // The verdict uses the unrounded median, and the range does not count. A median of 1.01004 is
    // therefore shown as 1.0100 and still missed.
    summary("vetlis-cli ÷ client wall, " + what, Show(ratio, "%.4f"), "≤ 1.01", ratio.Median <= ClientRatioTarget);
    summary("CPU per exchange, vetlis-cli (start-up left out) ÷ client, " + what, Show(cpuRatio, "%.2f"), "≤ 1.5",
            cpuRatio.Median <= CpuPerExchangeRatioTarget);
    if (settings_.Strace)
        summary("system calls per exchange, " + what, callsPerExchange, "≤ 4", calls <= CallsPerExchangeTarget);
}

// Start-up comes first because the chip measurements subtract it, and it is also printed before
// the table header, since text between header and rows would break the Markdown table.
void Bench::run()
{
    // Opened for appending, so rows already in the file are kept.
    summary_ = std::fopen(settings_.Summary.c_str(), "a");
    if (!summary_)
        throw std::runtime_error("cannot append to " + settings_.Summary);
    // Taken before the first measurement, so that the closing line can show whether the machine
    // was busy already or became so during the runs.
    const std::string loadBefore = LoadAverage();
    std::printf("### 6. Families: vetlis-cli beside the minimal client (paced emulator, page write %s ms, "
                "%d paired runs; median (lowest–highest))\n\n",
                PacedPageTimeOption, settings_.Runs);
    measureStartup();
    std::printf("| chip | operation | exchanges | line bound s | vetlis-cli ÷ bound | client ÷ bound "
                "| vetlis-cli ÷ client | (vetlis-cli − start-up) ÷ client | vetlis-cli CPU %% of wall "
                "| client CPU %% of wall | vetlis-cli CPU µs per exchange (start-up left out) "
                "| client CPU µs per exchange | system calls per exchange |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const ChipShape& chip : Chips)
        for (const Operation operation : {Operation::Read, Operation::Compare, Operation::Write})
            measureChip(chip, operation);
    std::printf("\n");

    // Filled by measureChip() during the loop above, so this has to come after it.
    const Spread cpu = SpreadOf(largeReadCpuShares_);
    std::printf("CPU (user + system) of the whole vetlis-cli process during the paced 64 KiB read: %s %% of wall.\n\n",
                Show(cpu, "%.2f").c_str());
    summary("CPU / wall, vetlis-cli, paced 64 KiB read", Show(cpu, "%.2f") + " %", "≤ 2 %",
            cpu.Median <= CpuShareTarget * 100);
    std::printf("Load average (1, 5, 15 min) before: %s, after: %s.\n", loadBefore.c_str(), LoadAverage().c_str());
    std::fclose(summary_);
}

} // namespace

// An exception from the measurements becomes one message on stderr and exit status 1; a missed
// target is only recorded in the summary and still ends with 0.
int main(int argc, char** argv)
{
    const Settings settings = ParseArguments(argc, argv);
    try {
        Bench(settings).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_families: %s\n", error.what());
        return 1;
    }
    return 0;
}
