// vetlis-cli produce against 1, 2 and 4 paced emulated programmers: chips per
// hour, the time per chip beside a single write --verify of the same image,
// the CPU the tool spends per programmer, and its resident size every 100
// chips over a long run. The emulated programmers live in this process, so
// the child's CPU and memory are the tool's alone.
//
// Usage: bench_production --cli build/cli/vetlis-cli [--chips-per-programmer N]
//                         [--long-run N]

#include "emulator/Emulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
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

// A 24C16: 2 KiB in 16-byte pages, about a second of line and page-write time.
constexpr std::uint32_t ChipBytes = 2048;
constexpr std::uint32_t PageBytes = 16;
const char* const SizeName = "16";

struct Child {
    int ExitCode = -1;
    double WallSeconds = 0;
    double CpuSeconds = 0;
    std::vector<long> RssKiB;   // sampled every 100 chips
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

// Chips whose result is in the log: the header and the lines that reserve a number do not count.
int ChipsLogged(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    int chips = -1;
    while (std::getline(in, line))
        chips += line.find(",reserved,") == std::string::npos ? 1 : 0;
    return chips;
}

// Runs the tool to its end, its output to outputFile; with a log, samples the
// resident size each time another 100 chips have been logged.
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
        if (!log.empty() && ChipsLogged(log) >= nextSample) {
            child.RssKiB.push_back(ResidentKiB(pid));
            nextSample += 100;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    child.WallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    child.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    child.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return child;
}

std::unique_ptr<vetlis::emu::Emulator> Programmer(int index, bool paced, std::chrono::milliseconds emptyFor)
{
    vetlis::emu::Options options;
    options.Family = 1;
    options.Size = ChipBytes;
    options.PageSize = PageBytes;
    options.Paced = paced;
    options.Serial[3] = static_cast<std::uint8_t>(index);
    options.TakeOut = true;
    options.EmptyFor = emptyFor;
    return std::make_unique<vetlis::emu::Emulator>(options);
}

// The seconds column of every "ok" line of the log.
std::vector<double> ChipSeconds(const fs::path& log)
{
    std::ifstream in(log);
    std::string line;
    std::vector<double> seconds;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto comma = line.rfind(',');
        if (line.find(",ok,") != std::string::npos && comma != std::string::npos)
            seconds.push_back(std::stod(line.substr(comma + 1)));
    }
    return seconds;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<std::string> ProduceCommand(const std::string& cli, const fs::path& image,
                                        const std::vector<std::unique_ptr<vetlis::emu::Emulator>>& line, int count,
                                        const fs::path& log)
{
    std::vector<std::string> command{cli, "--family", "24", "--size", SizeName, "produce", image.string(),
                                     "--count", std::to_string(count), "--serial", "0x10:4:1", "--log", log.string()};
    for (const auto& programmer : line) {
        command.push_back("--port");
        command.push_back(programmer->portPath());
    }
    return command;
}

} // namespace

int main(int argc, char** argv)
{
    std::string cli = "build/cli/vetlis-cli";
    int perProgrammer = 6;
    int longRun = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cli")
            cli = argv[i + 1];
        else if (option == "--chips-per-programmer")
            perProgrammer = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--long-run")
            longRun = std::max(100, std::atoi(argv[i + 1]));
    }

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

    // One write --verify of the same image on a fresh paced programmer, less a
    // no-op run of the tool (start-up and exit); the median of five.
    double single = 0;
    {
        std::vector<double> operations;
        for (int run = 0; run < 5; ++run) {
            const Child noop = Run({cli, "chips"}, output);
            auto programmer = Programmer(0, true, std::chrono::milliseconds(1000));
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
        std::printf("single write --verify, 24C16 (2 KiB), paced, less start-up: median %.3f s of %.3f to %.3f s\n\n",
                    single, *std::min_element(operations.begin(), operations.end()),
                    *std::max_element(operations.begin(), operations.end()));
    }

    std::printf("| programmers | chips | wall s | chips per hour | vs one | time per chip (median) | vs write --verify "
                "| tool CPU per programmer |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    double onePerHour = 0;
    for (const int k : {1, 2, 4}) {
        std::vector<std::unique_ptr<vetlis::emu::Emulator>> line;
        for (int i = 0; i < k; ++i)
            line.push_back(Programmer(i + 1, true, std::chrono::milliseconds(1000)));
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
        const double perChip = Median(ChipSeconds(log));
        std::printf("| %d | %d | %.1f | %.0f | %.2f x | %.3f s | %+.1f %% | %.2f %% |\n", k, count, run.WallSeconds,
                    perHour, perHour / onePerHour, perChip, 100.0 * (perChip - single) / single,
                    100.0 * run.CpuSeconds / run.WallSeconds / k);
    }

    // Memory over a long run: four programmers that answer at once, with the
    // socket empty for a little longer than one look of the tool.
    {
        std::vector<std::unique_ptr<vetlis::emu::Emulator>> line;
        for (int i = 0; i < 4; ++i)
            line.push_back(Programmer(i + 1, false, std::chrono::milliseconds(200)));
        const fs::path log = folder / "long.csv";
        const Child run = Run(ProduceCommand(cli, image, line, longRun, log), output, log);
        if (run.ExitCode != 0) {
            std::fprintf(stderr, "bench_production: the long run ended with %d\n", run.ExitCode);
            status = 1;
        }
        std::printf("\nresident size of vetlis-cli produce, 4 unpaced programmers, %d chips in %.1f s:\n", longRun,
                    run.WallSeconds);
        std::ostringstream samples;
        for (std::size_t i = 0; i < run.RssKiB.size(); ++i)
            samples << (i ? ", " : "") << (i + 1) * 100 << ": " << run.RssKiB[i] << " KiB";
        std::printf("%s\n", samples.str().c_str());
    }
    fs::remove_all(folder);
    return status;
}
