#include "InterruptSignals.h"

#include "chip/OperationUi.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vetlis {

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler may touch: plain flags and a pipe it only writes to.
volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t endAtOnce = 0;
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void OnStopSignal(int number)
{
    if (caughtSignal != 0 || endAtOnce != 0) {
        // The port and every file descriptor close with the process; the progress
        // line or the question still gets its end.
        const char newline = '\n';
        [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, &newline, 1);
        ::_exit(128 + number);
    }
    const int savedErrno = errno;
    caughtSignal = number;
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

void SetHandler(int number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    // One handler at a time: a second signal waits until the first has been noted.
    sigemptyset(&action.sa_mask);
    for (const int stop : StopSignals)
        sigaddset(&action.sa_mask, stop);
    // Calls cut short by the signal go on; the operations look at the flag themselves.
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

} // namespace

InterruptSignals::InterruptSignals()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
        wake_ = std::make_unique<QSocketNotifier>(wakeRead, QSocketNotifier::Read);
        connect(wake_.get(), &QSocketNotifier::activated, this, [this] { OnWake(); });
    }
    caughtSignal = 0;
    endAtOnce = 0;
    SetHandler(SIGPIPE, SIG_IGN);
    for (const int number : StopSignals)
        SetHandler(number, OnStopSignal);
}

InterruptSignals::~InterruptSignals()
{
    for (const int number : StopSignals)
        SetHandler(number, SIG_DFL);
    wake_.reset();
    for (int* fd : {&wakeRead, &wakeWrite}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void InterruptSignals::StopOnSignal(OperationUi* ui)
{
    ui_ = ui;
    if (ui_ && caughtSignal != 0)
        ui_->RequestStop();
}

int InterruptSignals::Caught() const
{
    return caughtSignal;
}

void InterruptSignals::OnWake()
{
    char bytes[16];
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
    if (ui_)
        ui_->RequestStop();
}

InterruptSignals::EndAtOnce::EndAtOnce()
{
    endAtOnce = 1;
    // A signal that came just before still ends the wait.
    if (caughtSignal != 0)
        ::raise(caughtSignal);
}

InterruptSignals::EndAtOnce::~EndAtOnce()
{
    endAtOnce = 0;
}

} // namespace vetlis
