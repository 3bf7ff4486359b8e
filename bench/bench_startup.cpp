// vetlis-cli's start beside a minimal C program's: the median wall time from
// spawn to reap of `vetlis-cli --version` and of a C program that prints the
// same line, run in turns so that both see the same machine, and their ratio
// (target: at most 3), beside a program that only loads the Qt libraries
// vetlis-cli links (the floor Qt sets). Then the shared libraries a run loads without a
// database, from the process's own map: libpq and what it brings must not be
// among them.
// Usage: bench_startup --cli PATH --minimal PATH --qt PATH [--runs N]   (default 301 runs)

#include "ChildProcess.h"
#include "Figures.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace vetlis::bench;

namespace {

struct Options {
    std::string Cli;
    std::string Minimal;
    std::string Qt;
    int Runs = 301;
};

Options Parse(int argc, char* argv[])
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--cli")
            options.Cli = argv[i + 1];
        else if (key == "--minimal")
            options.Minimal = argv[i + 1];
        else if (key == "--qt")
            options.Qt = argv[i + 1];
        else if (key == "--runs")
            options.Runs = std::atoi(argv[i + 1]);
        else
            throw std::runtime_error("unknown option " + key);
    }
    if (options.Cli.empty() || options.Minimal.empty() || options.Qt.empty() || options.Runs < 1)
        throw std::runtime_error("usage: bench_startup --cli PATH --minimal PATH --qt PATH [--runs N]");
    return options;
}

// The shared objects in a process's map, by file name.
std::set<std::string> MappedLibraries(int pid)
{
    std::set<std::string> names;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            names.insert(line.substr(slash + 1));
    }
    return names;
}

} // namespace

int main(int argc, char* argv[])
{
    try {
        const Options options = Parse(argc, argv);
        std::vector<double> cli;
        std::vector<double> minimal;
        std::vector<double> qt;
        for (int run = 0; run < options.Runs; ++run) {
            const ChildCost c = RunToEnd({options.Cli, "--version"}, "/dev/null");
            const ChildCost m = RunToEnd({options.Minimal}, "/dev/null");
            const ChildCost q = RunToEnd({options.Qt}, "/dev/null");
            if (c.ExitCode != 0 || m.ExitCode != 0 || q.ExitCode != 0)
                throw std::runtime_error("a run failed");
            cli.push_back(c.WallSeconds);
            minimal.push_back(m.WallSeconds);
            qt.push_back(q.WallSeconds);
        }
        const double cliMs = Median(cli) * 1000;
        const double minimalMs = Median(minimal) * 1000;
        const double qtMs = Median(qt) * 1000;
        std::printf("load average: %s\n", LoadAverage().c_str());
        std::printf("minimal C program:          %.3f ms (median of %d)\n", minimalMs, options.Runs);
        std::printf("Qt's libraries alone:       %.3f ms, %.2f x the minimal program\n", qtMs, qtMs / minimalMs);
        std::printf("vetlis-cli --version:       %.3f ms\n", cliMs);
        std::printf("ratio: %.2f (target: at most 3)\n", cliMs / minimalMs);

        // A line on a file counter with an emulated programmer, looked at
        // while it runs: the libraries every run without a database loads.
        char folder[] = "/tmp/bench_startup.XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            throw std::runtime_error("no scratch folder");
        const std::string image = std::string(folder) + "/image.bin";
        std::ofstream(image) << std::string(128, 'Z');
        const StartedChild line =
            StartWithPipe({options.Cli, "--emulate=24:01", "produce", image, "--serial", "0x10:4:1", "--counter",
                           std::string(folder) + "/counter.txt", "--log", std::string(folder) + "/log.csv"});
        ::usleep(500000);
        const std::set<std::string> libraries = MappedLibraries(line.Pid);
        ::kill(line.Pid, SIGKILL);
        ::waitpid(line.Pid, nullptr, 0);
        ::close(line.StdoutFd);
        std::system(("rm -rf " + std::string(folder)).c_str());
        int database = 0;
        std::printf("shared libraries of a run without a database: %zu\n", libraries.size());
        for (const std::string& name : libraries) {
            const bool ofLibpq = name.rfind("libpq", 0) == 0 || name.rfind("libssl", 0) == 0
                || name.rfind("libgssapi", 0) == 0 || name.rfind("libldap", 0) == 0 || name.rfind("libkrb5", 0) == 0;
            database += ofLibpq;
            std::printf("  %s%s\n", name.c_str(), ofLibpq ? "   <- libpq's" : "");
        }
        std::printf("libpq's libraries loaded: %d (target: 0)\n", database);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        return 1;
    }
}
