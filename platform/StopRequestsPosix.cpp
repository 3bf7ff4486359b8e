#include "StopRequests.h"

#include "platform/StopRequest.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace vetlis::platform {

namespace {

std::atomic<StopRequest*> stopOnRequest{nullptr};

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler may touch: plain flags and a pipe it only writes to.
volatile std::sig_atomic_t requests = 0;
volatile std::sig_atomic_t firstSignal = 0;
volatile std::sig_atomic_t endAtOnce = 0;
volatile std::sig_atomic_t limit = 2;
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void OnStopSignal(int number)
{
    if (endAtOnce != 0 || requests + 1 >= limit) {
        // The port and every file descriptor close with the process; the
        // progress line or the question still gets its end.
        const char newline = '\n';
        [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, &newline, 1);
        ::_exit(128 + number);
    }
    const int savedErrno = errno;
    if (firstSignal == 0)
        firstSignal = number;
    requests = requests + 1;
    if (StopRequest* stop = stopOnRequest.load())
        stop->Request();
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

void SetHandler(int number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    // One handler at a time: a second signal waits until the first is counted.
    sigemptyset(&action.sa_mask);
    for (const int stop : StopSignals)
        sigaddset(&action.sa_mask, stop);
    // Calls cut short by the signal go on; the callers look at the count themselves.
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

} // namespace

std::intptr_t CatchStopRequests(int requestLimit)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    requests = 0;
    firstSignal = 0;
    endAtOnce = 0;
    limit = requestLimit;
    // A closed stdout must not end a write before its verify, nor a production run.
    SetHandler(SIGPIPE, SIG_IGN);
    for (const int number : StopSignals)
        SetHandler(number, OnStopSignal);
    return wakeRead;
}

void ReleaseStopRequests()
{
    for (const int number : StopSignals)
        SetHandler(number, SIG_DFL);
    for (int* fd : {&wakeRead, &wakeWrite}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

int StopRequestCount()
{
    return requests;
}

int FirstStopSignal()
{
    return firstSignal;
}

void EndAtOnce(bool atOnce)
{
    endAtOnce = atOnce ? 1 : 0;
    // A request that came just before still ends the wait.
    if (atOnce && firstSignal != 0)
        ::raise(firstSignal);
}

void ClearStopWake()
{
    char bytes[16];
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

void StopOnRequest(StopRequest* stop)
{
    stopOnRequest.store(stop);
}

} // namespace vetlis::platform
