#pragma once

#include <string>
#include <vector>

namespace vetlis::bench {

// What one run of a program cost, as the kernel accounts it for the child.
struct ChildCost {
    int ExitCode = -1;          // -1 when it did not exit normally
    double WallSeconds = 0;     // monotonic clock, spawn to reap
    double UserSeconds = 0;
    double SystemSeconds = 0;
    long PeakResidentKiB = 0;   // ru_maxrss

    double CpuSeconds() const { return UserSeconds + SystemSeconds; }
};

// Runs program with arguments to its end, its output going to outputFile
// (stdout and stderr both). Throws std::runtime_error when it cannot start.
ChildCost RunToEnd(const std::vector<std::string>& command, const std::string& outputFile);

// Starts program with arguments, its stdout on a pipe; the pid and the pipe's
// read end. Throws std::runtime_error when it cannot start.
struct StartedChild {
    int Pid = -1;
    int StdoutFd = -1;
};
StartedChild StartWithPipe(const std::vector<std::string>& command);

} // namespace vetlis::bench
