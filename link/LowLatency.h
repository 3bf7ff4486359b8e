#pragma once

#include "SerialDriver.h"

#include <QString>

#include <optional>

namespace vetlis {

// The driver's flags of an open serial device. The system's calls live behind
// this so the flag logic can be driven without a real adapter.
class SerialFlags {
public:
    virtual ~SerialFlags() = default;
    // None when the driver keeps no such flags (a pseudo-terminal, an old driver).
    virtual std::optional<int> Get(SerialHandle device) = 0;
    // False when the driver refuses them.
    virtual bool Set(SerialHandle device, int flags) = 0;
};

// TIOCGSERIAL and TIOCSSERIAL on Linux; elsewhere no device has flags (the
// system's side of SerialDriver.h).
SerialFlags& SystemSerialFlags();

// Linux's ASYNC_LOW_LATENCY.
constexpr int LowLatencyFlag = 1 << 13;

// A USB adapter holds received bytes until a USB packet fills or its latency
// timer runs out (16 ms on FTDI chips), and every reply of the programmer is
// shorter than a packet, so each exchange would wait for the timer. With the
// low-latency flag set the driver brings the timer down to 1 ms. The flag is
// set for as long as the tool holds the port and the user's setting comes back
// afterwards; a driver that knows no such flag is left alone without a word.
class LowLatency {
public:
    explicit LowLatency(SerialFlags& flags = SystemSerialFlags()) : flags_(flags) {}
    LowLatency(const LowLatency&) = delete;
    LowLatency& operator=(const LowLatency&) = delete;

    // Sets the flag on a device just opened, unless it is set already.
    void Engage(SerialHandle device);
    // Puts back the flags Engage found; call it while the device is still open.
    void Release();
    // The device went away: nothing to put back.
    void Forget() { engaged_ = false; }

    bool Engaged() const { return engaged_; }

private:
    SerialFlags& flags_;
    SerialHandle device_{};
    int previous_ = 0;
    bool engaged_ = false;
};

// The latency timer in milliseconds of the USB serial adapter behind a port,
// where the system tells it (the system's side of SerialDriver.h); none when
// the port has no such timer.
std::optional<int> AdapterLatencyTimer(const QString& portName);

// The same as Linux's USB serial drivers report it under
// devices/<tty>/latency_timer (symbolic links to the port followed).
std::optional<int> AdapterLatencyTimerIn(const QString& portName, const QString& devices);

} // namespace vetlis
