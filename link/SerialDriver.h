#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// The calls the tool makes to the system's serial driver past QSerialPort.
// CMake builds one side per system: SerialDriverLinux.cpp on Linux, and
// SerialDriverPlain.cpp elsewhere, where the port is driven through
// QSerialPort alone or, on Windows, through the tool's own port.
namespace vetlis {

// What QSerialPort::handle() gives: a descriptor on Unix; on Windows, where the
// port is the tool's own, a HANDLE's value.
#ifdef Q_OS_WIN
using SerialHandle = std::intptr_t;
#else
using SerialHandle = int;
#endif

// Has the port report itself readable only once count bytes (1 .. 255) are
// waiting, so a reply arriving in pieces costs one wake-up. Linux's poll()
// honours a terminal's VMIN for this; false where the system has no such
// setting, and every byte is reported as it comes.
bool SetReadMinimum(SerialHandle device, unsigned count);

// Hands bytes straight to the driver and returns how many it took, without
// queuing them in QSerialPort; 0 where the system offers no such call or the
// driver took none.
std::size_t WriteAtOnce(SerialHandle device, const std::uint8_t* data, std::size_t length);

enum class Readiness {
    Bytes,       // the device has bytes to read (or has gone: the read tells)
    Woken,       // the wake handle became ready first
    TimedOut,
    Unsupported, // the system has no such wait: the caller waits through QSerialPort
};

// Sleeps until the device has bytes to read, the wake handle (-1: none) is
// ready, or the time is up: one wait for the port and a stop request both.
Readiness WaitReadable(SerialHandle device, std::intptr_t wake, int milliseconds);

// Reads what is waiting, up to length, without blocking: how many bytes it
// read, 0 when none were waiting, -1 when the device has gone.
std::ptrdiff_t ReadAtOnce(SerialHandle device, std::uint8_t* data, std::size_t length);

} // namespace vetlis
