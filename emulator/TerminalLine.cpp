/*
 * Moves bytes between the emulator and the master side of its terminal, with waits that a wake-up
 * descriptor can end. awaitInput and waitUntil poll both descriptors and leave readable input to
 * gather, which stores it in received_ for the caller to consume. Bytes and Arrivals grow and
 * shrink together, index for index.
 */
#include "TerminalLine.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vetlis::emu {
namespace {

// Below this a wait sleeps on the clock alone, which is what keeps paced bytes
// on time; longer waits watch the terminal and the wake-up meanwhile.
constexpr auto ShortWait = std::chrono::milliseconds(2);

// The deadline is absolute, so starting again after a signal does not lengthen the sleep.
void SleepUntil(Clock::time_point deadline)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec due{};
    due.tv_sec = static_cast<time_t>(sinceEpoch.count() / 1'000'000'000);
    due.tv_nsec = static_cast<long>(sinceEpoch.count() % 1'000'000'000);
    // steady_clock is CLOCK_MONOTONIC on Linux.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

timespec ToTimespec(Clock::duration duration)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// The programmer's UART runs at 115200 8N1 only: set otherwise, the tool's
// bytes reach it as framing errors, which it throws away. The master side
// reads the terminal side's settings, which the tool's port set.
bool LineSetAsTheProgrammersOwn(int master)
{
    termios settings{};
    if (::tcgetattr(master, &settings) != 0)
        return true;
    // An input speed of B0 means the same speed as the output.
    const speed_t in = cfgetispeed(&settings);
    return cfgetospeed(&settings) == B115200 && (in == B115200 || in == B0) && (settings.c_cflag & CSIZE) == CS8
        && (settings.c_cflag & (PARENB | CSTOPB)) == 0;
}

} // namespace

void ReceivedBytes::consume(std::size_t count)
{
    // count must not exceed the number of bytes held.
    Bytes.erase(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(count));
    Arrivals.erase(Arrivals.begin(), Arrivals.begin() + static_cast<std::ptrdiff_t>(count));
}

bool TerminalLine::gather()
{
    std::uint8_t chunk[4096];
    const ssize_t count = ::read(master_, chunk, sizeof chunk);
    // Bytes sent with the wrong settings are dropped, but the line is alive: the result is true
    // although received_ has not grown.
    if (count > 0 && !LineSetAsTheProgrammersOwn(master_))
        return true;
    if (count > 0) {
        received_.Bytes.insert(received_.Bytes.end(), chunk, chunk + count);
        // All bytes of one read share one arrival time.
        received_.Arrivals.insert(received_.Arrivals.end(), static_cast<std::size_t>(count), Clock::now());
        return true;
    }
    // An empty terminal or a signal is no reason to stop serving; end of file and other errors
    // are.
    return count < 0 && (errno == EAGAIN || errno == EINTR);
}

bool TerminalLine::awaitInput()
{
    pollfd watched[2] = {{master_, POLLIN, 0}, {wakeUp_, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Looked at first, so a shutdown wins over waiting input.
        if (watched[1].revents != 0)
            return false;
        // Tested before the other events, so bytes still readable after a hang-up are gathered.
        if (watched[0].revents & POLLIN)
            return gather();
        if (watched[0].revents != 0)
            return false;
    }
}

bool TerminalLine::waitUntil(Clock::time_point deadline)
{
    for (;;) {
        const Clock::duration remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            return true;
        if (remaining <= ShortWait) {
            SleepUntil(deadline);
            return true;
        }
        pollfd watched[2] = {{master_, POLLIN, 0}, {wakeUp_, POLLIN, 0}};
        // Ends 1 ms early to leave the last stretch to the clock: with 10 ms left, ppoll waits at
        // most 9 ms and the next round sleeps the remaining 1 ms.
        const timespec timeout = ToTimespec(remaining - ShortWait / 2);
        if (::ppoll(watched, 2, &timeout, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (watched[1].revents != 0)
            return false;
        if (watched[0].revents & POLLIN) {
            if (!gather())
                return false;
        } else if (watched[0].revents != 0) {
            return false;
        }
    }
}

// Gathers no input while it waits, unlike the other waits. After a false result part of the data
// may already have been sent.
bool TerminalLine::writeAll(const std::uint8_t* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(master_, data, count);
        if (written > 0) {
            data += written;
            count -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return false;
        // The terminal takes no more for now, so wait for room or the wake-up.
        pollfd watched[2] = {{master_, POLLOUT, 0}, {wakeUp_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR)
            return false;
        if (watched[1].revents != 0)
            return false;
    }
    return true;
}

} // namespace vetlis::emu
