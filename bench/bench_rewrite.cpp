// vetlis-cli write --verify as it is now (the chip read ahead, only the pages
// that differ written and read back) beside the full write (--every-page),
// against the paced emulated programmer on a pseudo-terminal, in one run:
// a chip that already holds the image, one page different, every page
// different. After every run the chip must hold the image byte for byte.
// Usage: bench_rewrite --cli PATH --emu PATH [--runs N]
// Prints a Markdown table on stdout: both times, their ratio, the target.

#include "BenchArguments.h"
#include "ChildProcess.h"
#include "EmulatedProgrammer.h"
#include "Figures.h"
#include "ToolRun.h"
#include "WireBudget.h"
#include "Workspace.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vetlis::bench;

namespace {

const ChipShape Chips[] = {{"512", 65536, 32, 1}, {"86", 2048, 1, 2, "93", 3, 0x40, 0x41}};

enum class OnChip { Image, OnePageDifferent, EveryPageDifferent };

struct Case {
    const ChipShape& Chip;
    OnChip Holds;
    const char* Name;
    double Target;
};

const Case Cases[] = {
    {Chips[0], OnChip::Image, "24C512 already holding the image", 0.35},
    {Chips[0], OnChip::OnePageDifferent, "24C512 with one page different", 0.37},
    {Chips[0], OnChip::EveryPageDifferent, "24C512 with every page different", 1.03},
    {Chips[1], OnChip::Image, "93C86 already holding the image", 0.05},
};

std::vector<std::uint8_t> ChipBefore(const Workspace& work, const Case& c)
{
    std::vector<std::uint8_t> bytes = work.image(c.Chip);
    switch (c.Holds) {
    case OnChip::Image: break;
    case OnChip::OnePageDifferent: bytes[bytes.size() / 2] ^= 0xFF; break;
    case OnChip::EveryPageDifferent:
        for (std::uint32_t page = 0; page < c.Chip.Size; page += c.Chip.PageSize)
            bytes[page] ^= 0xFF;
        break;
    }
    return bytes;
}

// One write --verify of the image onto a paced programmer holding before.
double TimeWrite(const std::string& cli, const std::string& emu, const Workspace& work, const Case& c,
                 bool everyPage)
{
    const std::string before = work.path("before.bin");
    const std::string after = work.path("after.bin");
    WriteFile(before, ChipBefore(work, c));
    unlink(after.c_str());
    EmulatedProgrammer programmer(emu, {"--family", c.Chip.Family, "--size", c.Chip.SizeName, "--paced",
                                        "--page-time", PacedPageTimeOption, "--load", before, "--save", after});
    std::vector<std::string> command{cli,      "--port", programmer.port(), "--family", c.Chip.Family, "--size",
                                     c.Chip.SizeName, "--format", "bin", "write", "--verify"};
    if (everyPage)
        command.push_back("--every-page");
    command.push_back(work.imagePath(c.Chip));
    const ChildCost cost = RunToEnd(command, work.path("cli.log"));
    if (cost.ExitCode != 0) {
        const auto output = ReadFile(work.path("cli.log"));
        throw std::runtime_error(std::string(c.Name) + ": vetlis-cli failed: " + std::string(output.begin(), output.end()));
    }
    if (!programmer.stop() || ReadFile(after) != work.image(c.Chip))
        throw std::runtime_error(std::string(c.Name) + ": the chip does not hold the image");
    return cost.WallSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const BenchArguments arguments =
            ParseBenchArguments(argc, argv, "bench_rewrite --cli PATH --emu PATH [--runs N]",
                                {"--cli", "--emu", "--runs"}, {"--cli", "--emu"});
        const std::string cli = arguments.Text("--cli");
        const std::string emu = arguments.Text("--emu");
        const int runs = arguments.Count("--runs", 3);
        const Workspace work(Chips);
        std::printf("## write --verify: only what differs against every page (paced, %s ms a page; median of %d)\n\n",
                    PacedPageTimeOption, runs);
        std::printf("load average at start: %s\n\n", LoadAverage().c_str());
        std::printf("| chip | every page s | what differs s | ratio | target | result |\n|---|---|---|---|---|---|\n");
        bool allMet = true;
        for (const Case& c : Cases) {
            std::vector<double> full;
            std::vector<double> changed;
            for (int run = 0; run < runs; ++run) {
                full.push_back(TimeWrite(cli, emu, work, c, true));
                changed.push_back(TimeWrite(cli, emu, work, c, false));
            }
            const double ratio = Median(changed) / Median(full);
            const bool met = ratio <= c.Target;
            allMet = allMet && met;
            std::printf("| %s | %.2f | %.2f | %.3f | ≤ %.2f | %s |\n", c.Name, Median(full), Median(changed), ratio,
                        c.Target, met ? "met" : "MISSED");
            std::fflush(stdout);
        }
        std::printf("\nThe chip held the image byte for byte after every run.\n");
        return allMet ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_rewrite: %s\n", error.what());
        return 2;
    }
}
