// vetlis-cli produce against 1, 4, 8 and 16 emulated programmers paced like a
// real line: chips per hour beside one programmer's, the time per chip beside
// a single write --verify of the same image, the CPU the tool spends per
// programmer, its peak memory; then its resident size every 100 chips over a
// long run of 16 programmers. The emulated programmers live in this process,
// so the child's CPU and memory are the tool's alone.
//
// Usage: bench_production --cli build/cli/vetlis-cli [--chips-per-programmer N]
//                         [--long-run N] [--no-long-run]

#include "BenchArguments.h"
#include "Figures.h"
#include "ProductionLogCount.h"
#include "emulator/Emulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using vetlis::bench::LoadAverage;
using vetlis::bench::Median;
using vetlis::bench::PassedIn;

// A 24C02: 256 bytes in 8-byte pages, a quarter of a second of line and
// page-write time, so that a chip's time is mostly the line's own waiting.
constexpr std::uint32_t ChipBytes = 256;
constexpr std::uint32_t PageBytes = 8;
const char* const SizeName = "02";

// The targets.
constexpr double ScalingShare = 0.95;       // of k × one programmer's chips per hour
constexpr double CpuPercentPerProgrammer = 2.0;
constexpr double FlatGrowthPercent = 1.0;   // resident size, from the middle of the long run to its end

struct Child {
    int ExitCode = -1;
    double WallSeconds = 0;
    double CpuSeconds = 0;
    long PeakKiB = 0;
    std::vector<long> RssKiB;   // sampled every 100 chips passed
};

long ResidentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Runs the tool to its end, its output to outputFile; with a log, samples the
// resident size each time another 100 chips have passed.
Child Run(const std::vector<std::string>& command, const fs::path& outputFile, const fs::path& log = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const auto started = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + command.front());

    Child child;
    int status = 0;
    rusage usage{};
    int nextSample = 100;
    for (;;) {
        const int reaped = wait4(pid, &status, WNOHANG, &usage);
        if (reaped == pid)
            break;
        if (reaped < 0 && errno != EINTR)
            throw std::runtime_error("lost the child");
        if (!log.empty() && PassedIn(log) >= nextSample) {
            child.RssKiB.push_back(ResidentKiB(pid));
            nextSample += 100;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    child.WallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    child.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    child.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    child.PeakKiB = usage.ru_maxrss;
    return child;
}

// Paced like a real 115200-baud line with 5 ms page writes; a chip is taken
// out after its verify and a blank one goes in a second later.
std::unique_ptr<vetlis::emu::Emulator> Programmer(int index)
{
    vetlis::emu::Options options;
    options.Family = 1;
    options.Size = ChipBytes;
    options.PageSize = PageBytes;
    options.Paced = true;
    options.Serial[3] = static_cast<std::uint8_t>(index);
    options.TakeOut = true;
    options.EmptyFor = std::chrono::milliseconds(1000);
    return std::make_unique<vetlis::emu::Emulator>(options);
}

std::vector<std::unique_ptr<vetlis::emu::Emulator>> Line(int programmers)
{
    std::vector<std::unique_ptr<vetlis::emu::Emulator>> line;
    for (int i = 0; i < programmers; ++i)
        line.push_back(Programmer(i + 1));
    return line;
}

// The seconds column of every "ok" line of the log.
std::vector<double> ChipSeconds(const fs::path& log)
{
    std::ifstream in(log);
    std::string line;
    std::vector<double> seconds;
    while (std::getline(in, line)) {
        const auto comma = line.rfind(',');
        if (line.find(",ok,") != std::string::npos && comma != std::string::npos)
            seconds.push_back(std::stod(line.substr(comma + 1)));
    }
    return seconds;
}

std::vector<std::string> ProduceCommand(const std::string& cli, const fs::path& image,
                                        const std::vector<std::unique_ptr<vetlis::emu::Emulator>>& line, int count,
                                        const fs::path& log)
{
    std::vector<std::string> command{cli, "--family", "24", "--size", SizeName, "produce", image.string(),
                                     "--count", std::to_string(count), "--serial", "0x10:4:1", "--log", log.string(),
                                     "--counter", log.string() + ".counter"};
    for (const auto& programmer : line) {
        command.push_back("--port");
        command.push_back(programmer->portPath());
    }
    return command;
}

const char* Verdict(bool met)
{
    return met ? "met" : "missed";
}

} // namespace

int main(int argc, char** argv)
{
    const auto arguments = vetlis::bench::ParseBenchArguments(
        argc, argv,
        "bench_production --cli PATH [--chips-per-programmer N] [--long-run N] [--no-long-run]",
        {"--cli", "--chips-per-programmer", "--long-run"}, {"--cli"}, {"--no-long-run"});
    const std::string cli = arguments.Text("--cli");
    const int perProgrammer = arguments.Count("--chips-per-programmer", 10);
    const int longRun = std::max(200, arguments.Count("--long-run", 2000));

    const fs::path folder = fs::temp_directory_path() / ("bench_production." + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path image = folder / "image.bin";
    {
        std::ofstream out(image, std::ios::binary);
        for (std::uint32_t i = 0; i < ChipBytes; ++i)
            out.put(static_cast<char>((i * 131 + 7) & 0xFF));
    }
    const fs::path output = folder / "output.txt";
    int status = 0;
    std::printf("load average at start: %s\n\n", LoadAverage().c_str());

    // One write --verify of the same image on a fresh paced programmer, less a
    // no-op run of the tool (start-up and exit); the median of five.
    double single = 0;
    {
        std::vector<double> operations;
        for (int run = 0; run < 5; ++run) {
            const Child noop = Run({cli, "chips"}, output);
            auto programmer = Programmer(0);
            const Child write = Run({cli, "--family", "24", "--size", SizeName, "--port", programmer->portPath(),
                                     "write", "--verify", image.string()},
                                    output);
            if (write.ExitCode != 0) {
                std::fprintf(stderr, "bench_production: write --verify failed (%d)\n", write.ExitCode);
                status = 1;
            }
            operations.push_back(write.WallSeconds - noop.WallSeconds);
        }
        single = Median(operations);
        std::printf("single write --verify, 24C02 (256 bytes), paced, less start-up: median %.3f s of %.3f to %.3f s\n\n",
                    single, *std::min_element(operations.begin(), operations.end()),
                    *std::max_element(operations.begin(), operations.end()));
    }

    std::printf("| programmers | chips | wall | chips per hour | vs one | of k x one | time per chip (median) "
                "| vs write --verify | tool CPU per programmer | peak RSS | load average after |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    double onePerHour = 0;
    double sixteenShare = 0;
    double mostCpu = 0;
    for (const int k : {1, 4, 8, 16}) {
        const auto line = Line(k);
        const fs::path log = folder / ("scaling-" + std::to_string(k) + ".csv");
        const int count = perProgrammer * k;
        const Child run = Run(ProduceCommand(cli, image, line, count, log), output);
        if (run.ExitCode != 0) {
            std::fprintf(stderr, "bench_production: produce with %d programmers ended with %d\n", k, run.ExitCode);
            status = 1;
        }
        const double perHour = count * 3600.0 / run.WallSeconds;
        if (k == 1)
            onePerHour = perHour;
        const double share = perHour / onePerHour / k;
        sixteenShare = share;
        const double cpu = 100.0 * run.CpuSeconds / run.WallSeconds / k;
        mostCpu = std::max(mostCpu, cpu);
        const double perChip = Median(ChipSeconds(log));
        std::printf("| %d | %d | %.1f s | %.0f | %.2f x | %.3f | %.3f s | %+.1f %% | %.2f %% | %ld KiB | %s |\n", k, count,
                    run.WallSeconds, perHour, perHour / onePerHour, share, perChip,
                    100.0 * (perChip - single) / single, cpu, run.PeakKiB, LoadAverage().c_str());
        std::fflush(stdout);
    }
    std::printf("\n16 programmers: %.3f of 16 x one programmer's chips per hour (target >= %.2f): %s\n", sixteenShare,
                ScalingShare, Verdict(sixteenShare >= ScalingShare));
    std::printf("tool CPU per programmer: at most %.2f %% of one core (target <= %.1f %%): %s\n", mostCpu,
                CpuPercentPerProgrammer, Verdict(mostCpu <= CpuPercentPerProgrammer));

    if (!arguments.Has("--no-long-run")) {
        const auto line = Line(16);
        const fs::path log = folder / "long.csv";
        const Child run = Run(ProduceCommand(cli, image, line, longRun, log), output, log);
        if (run.ExitCode != 0) {
            std::fprintf(stderr, "bench_production: the long run ended with %d\n", run.ExitCode);
            status = 1;
        }
        std::printf("\nresident size of vetlis-cli produce, 16 paced programmers, %d chips in %.1f s "
                    "(CPU %.2f %% per programmer), every 100 chips:\n",
                    longRun, run.WallSeconds, 100.0 * run.CpuSeconds / run.WallSeconds / 16);
        for (std::size_t i = 0; i < run.RssKiB.size(); ++i)
            std::printf("%s%zu: %ld KiB", i ? ", " : "", (i + 1) * 100, run.RssKiB[i]);
        std::printf("\n");
        if (run.RssKiB.size() >= 2) {
            const long middle = run.RssKiB[(run.RssKiB.size() - 1) / 2];
            const long last = run.RssKiB.back();
            const double growth = 100.0 * static_cast<double>(last - middle) / static_cast<double>(middle);
            std::printf("from chip %zu to chip %zu: %+ld KiB (%+.2f %%; flat means within %.0f %%): %s\n",
                        (run.RssKiB.size() + 1) / 2 * 100, run.RssKiB.size() * 100, last - middle, growth,
                        FlatGrowthPercent, Verdict(growth <= FlatGrowthPercent));
        }
    }
    std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
    fs::remove_all(folder);
    return status;
}
