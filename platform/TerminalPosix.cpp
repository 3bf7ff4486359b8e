/*
 * Answers from the process's standard descriptors whether a stream is a terminal and how wide the
 * one behind standard error is.
 */
#include "Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vetlis::platform {

namespace {

int DescriptorOf(Stream stream)
{
    switch (stream) {
    case Stream::Input: return STDIN_FILENO;
    case Stream::Output: return STDOUT_FILENO;
    case Stream::Error: return STDERR_FILENO;
    }
    return STDERR_FILENO;
}

} // namespace

bool IsTerminal(Stream stream)
{
    return ::isatty(DescriptorOf(stream)) != 0;
}

int TerminalWidth()
{
    winsize size{};
    // A failed ioctl, as with standard error redirected to a file, gives 0.
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

} // namespace vetlis::platform
