/*
 * Keeps an emulator process running from construction until stop, which ends it with SIGTERM and
 * reaps it. The constructor blocks until the child prints a line or closes its stdout, and that
 * line becomes the port name.
 */
#include "EmulatedProgrammer.h"

#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vetlis::bench {

namespace {

// The first line the emulator prints is its terminal's path.
std::string ReadFirstLine(int fd)
{
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            return line;
        line += c;
    }
}

} // namespace

EmulatedProgrammer::EmulatedProgrammer(const std::string& program, const std::vector<std::string>& options)
{
    std::vector<std::string> command{program};
    command.insert(command.end(), options.begin(), options.end());
    const StartedChild child = StartWithPipe(command);
    pid_ = child.Pid;
    stdout_ = child.StdoutFd;
    port_ = ReadFirstLine(stdout_);
    if (port_.empty()) {
        // The destructor does not run when a constructor throws, so the child is reaped here.
        stop();
        throw std::runtime_error(program + " named no terminal");
    }
}

EmulatedProgrammer::~EmulatedProgrammer()
{
    stop();
}

bool EmulatedProgrammer::stop()
{
    if (pid_ < 0)
        return false;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Makes a later call, such as the destructor's, return false at once instead of signalling a
    // pid that may be reused.
    pid_ = -1;
    close(stdout_);
    stdout_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vetlis::bench
