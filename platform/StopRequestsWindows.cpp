#include "StopRequests.h"

#include "platform/StopRequest.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include <windows.h>

namespace vetlis::platform {

namespace {

std::atomic<StopRequest*> stopOnRequest{nullptr};

std::atomic<int> requests{0};
std::atomic<int> firstSignal{0};
std::atomic<bool> endAtOnce{false};
std::atomic<int> limit{2};
HANDLE wake = nullptr;

// The console's events in the signal numbers the exit codes are made of.
int SignalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    default: return SIGTERM;   // the console window closing, a log-off, a shutdown
    }
}

// Runs on a thread the system starts for it, so it may do more than a POSIX
// handler; it still only counts and wakes.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const int number = SignalOf(event);
    int expected = 0;
    firstSignal.compare_exchange_strong(expected, number);
    if (endAtOnce || requests + 1 >= limit) {
        std::fputc('\n', stderr);
        ::ExitProcess(static_cast<UINT>(128 + number));
    }
    ++requests;
    if (StopRequest* stop = stopOnRequest.load())
        stop->Request();
    ::SetEvent(wake);
    return TRUE;
}

} // namespace

std::intptr_t CatchStopRequests(int requestLimit)
{
    requests = 0;
    firstSignal = 0;
    endAtOnce = false;
    limit = requestLimit;
    wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    return wake != nullptr ? reinterpret_cast<std::intptr_t>(wake) : -1;
}

void ReleaseStopRequests()
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    if (wake != nullptr)
        ::CloseHandle(wake);
    wake = nullptr;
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
    endAtOnce = atOnce;
    if (atOnce && firstSignal != 0) {
        std::fputc('\n', stderr);
        ::ExitProcess(static_cast<UINT>(128 + firstSignal.load()));
    }
}

void ClearStopWake()
{
    // An auto-reset event clears itself when a wait takes it.
}

void StopOnRequest(StopRequest* stop)
{
    stopOnRequest.store(stop);
}

} // namespace vetlis::platform
