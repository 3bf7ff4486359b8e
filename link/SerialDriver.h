#pragma once

#include <QSerialPort>

#include <cstddef>
#include <cstdint>
#include <utility>

// The calls the tool makes to the system's serial driver past QSerialPort.
// CMake builds one side per system: SerialDriverLinux.cpp on Linux, and
// SerialDriverPlain.cpp elsewhere, where the port is driven through
// QSerialPort alone.
namespace vetlis {

// What QSerialPort::handle() gives: a descriptor on Unix, a HANDLE on Windows.
using SerialHandle = decltype(std::declval<const QSerialPort&>().handle());

// Has the port report itself readable only once count bytes (1 .. 255) are
// waiting, so a reply arriving in pieces costs one wake-up. Linux's poll()
// honours a terminal's VMIN for this; false where the system has no such
// setting, and every byte is reported as it comes.
bool SetReadMinimum(SerialHandle device, unsigned count);

// Hands bytes straight to the driver and returns how many it took, without
// queuing them in QSerialPort; 0 where the system offers no such call or the
// driver took none.
std::size_t WriteAtOnce(SerialHandle device, const std::uint8_t* data, std::size_t length);

} // namespace vetlis
