/*
 * Starts child processes with posix_spawn, either to run to their end with output in a file and
 * their cost measured, or to go on running with stdout on a pipe. Both ways queue redirections in
 * a FileActions and hand it to Spawn. RunToEnd reaps its child; after StartWithPipe the caller
 * owns both the pid and the descriptor.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vetlis::bench {

namespace {

double Seconds(const timeval& value)
{
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

// The pointers lead into command's own strings, so command must outlive the array unchanged.
std::vector<char*> Argv(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// posix_spawn file actions that own themselves.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// There is no PATH search, so the first word must be a path to the program, and command must not
// be empty.
int Spawn(const std::vector<std::string>& command, FileActions& actions)
{
    std::vector<char*> argv = Argv(command);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + command.front());
    return pid;
}

} // namespace

ChildCost RunToEnd(const std::vector<std::string>& command, const std::string& outputFile)
{
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order added: stderr copies the stdout just opened, so both share one file
    // offset and don't overwrite each other.
    posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);

    const auto started = std::chrono::steady_clock::now();
    const int pid = Spawn(command, actions);
    int status = 0;
    rusage usage{};
    // A signal only interrupts the wait; the child still has to be reaped.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("lost the child " + command.front());
    }
    const auto ended = std::chrono::steady_clock::now();

    ChildCost cost;
    cost.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    cost.WallSeconds = std::chrono::duration<double>(ended - started).count();
    cost.UserSeconds = Seconds(usage.ru_utime);
    cost.SystemSeconds = Seconds(usage.ru_stime);
    cost.PeakResidentKiB = usage.ru_maxrss;
    return cost;
}

StartedChild StartWithPipe(const std::vector<std::string>& command)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 lacks close-on-exec, so it stays open in the child while both original
    // ends close there.
    posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDOUT_FILENO);
    StartedChild child;
    try {
        child.Pid = Spawn(command, actions);
    } catch (...) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw;
    }
    // With the parent's write end gone, a reader can get end of file once the child's side closes.
    close(pipeFds[1]);
    child.StdoutFd = pipeFds[0];
    return child;
}

} // namespace vetlis::bench
