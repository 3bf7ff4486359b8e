#pragma once

#include "ComPort.h"
#include "ReceiveState.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace vetlis {

// One request frame out, one reply frame back: the frame layer over the port.
class ProgrammerLink {
public:
    explicit ProgrammerLink(ComPort& port);
    ProgrammerLink(const ProgrammerLink&) = delete;
    ProgrammerLink& operator=(const ProgrammerLink&) = delete;
    ~ProgrammerLink();

    ComPort& port() { return port_; }
    ReceiveState& receiver() { return rx_; }

    // The request under construction; the caller fills offsets 1 .. L-1.
    std::array<std::uint8_t, 512> TxBuffer{};

    void ResetReceiver();
    // Sends TxBuffer[0 .. L-1] as a frame: start byte, payload, CRC low, CRC high.
    void SendFrame(unsigned L);
    // True when a valid reply of N bytes (plus CRC) is in RxBuffer within T tenths
    // of a second. Keeps the event loop turning while it waits.
    bool WaitReply(unsigned N, unsigned T);
    // After a failed wait for a data reply: were the bytes received in that exchange
    // a valid 3-byte status reply?
    bool CheckStatusReply();

    // Throws away whatever is still pending before a request goes out.
    void DiscardPending();
    // Discards what arrives until the line has been quiet for the given time, so a
    // late reply cannot be taken for the answer to the next request.
    void DrainLine(std::chrono::milliseconds quiet = std::chrono::milliseconds(250));

    // The port is open, opening it first if need be (throws PortError).
    void EnsureOpen();

private:
    void ApdComPort1TriggerAvail(std::uint16_t Count);

    ComPort& port_;
    ReceiveState rx_;
    bool draining_ = false;
    std::chrono::steady_clock::time_point lastDrained_;
};

} // namespace vetlis
