#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The serial port driven with the system's own calls, where Qt's serial port
// is not at hand: Windows. Linux keeps QSerialPort (link/ComPort) and has no
// side here.
namespace vetlis::platform {

enum class SerialOpenProblem {
    None,
    Busy,          // another program has the port open
    NoPermission,  // the port is there, free, and refuses this user
    NoDevice,      // no port of that name
    Other,         // anything else; SystemReason says what
};

struct SerialOpenResult {
    SerialOpenProblem Problem = SerialOpenProblem::None;
    // The system's error number and its own words (UTF-8), for Other.
    unsigned long SystemError = 0;
    std::string SystemReason;
};

enum class SerialReadEnd {
    Bytes,     // at least one byte arrived
    Woken,     // the wake handle was set first
    TimedOut,  // nothing arrived in the time
    Gone,      // the port went away (a pulled USB adapter): closed
};

struct SerialReadResult {
    SerialReadEnd End = SerialReadEnd::TimedOut;
    std::size_t Count = 0;
};

// 115200 baud, 8 data bits, no parity, one stop bit, no flow control, DTR and
// RTS raised where the driver has them. Reads wait on the port and a wake
// handle together, so a stop request ends a wait at once.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // name: "COM1" .. "COM256", or a device path as it is ("\\.\COM3").
    SerialOpenResult Open(const std::wstring& name);
    bool IsOpen() const { return handle_ != -1; }
    void Close();

    // Sends all of data; false when the port has gone (and is then closed).
    bool Write(const std::uint8_t* data, std::size_t length);

    // Waits up to milliseconds for bytes, then reads what came, up to length:
    // once length bytes are in, or the line has been quiet between bytes for a
    // moment, whichever is first. milliseconds 0 takes only what is waiting.
    // Count is how many bytes were read.
    // wake: a Windows event, or -1 for none.
    SerialReadResult Read(std::uint8_t* data, std::size_t length, int milliseconds, std::intptr_t wake);

    // Discards every received byte not yet read.
    void DiscardInput();

private:
    bool SetReadTimeout(int milliseconds);
    void Lost();

    std::intptr_t handle_ = -1;
    std::intptr_t readDone_ = -1;
    std::intptr_t writeDone_ = -1;
    int readTimeout_ = -1;
};

// The serial ports the system knows now, in the order a person counts them
// (COM2 before COM10).
std::vector<std::wstring> SerialPortNames();

} // namespace vetlis::platform
