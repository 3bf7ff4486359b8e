// The Windows serial port when the cable is pulled: the emulated programmer on
// COM1 closes its end after the second exchange (--close-after 2), and the
// port says the line has gone rather than waiting out its time.

#include "platform/SerialPort.h"
#include "protocol/FrameFormat.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cstdint>
#include <vector>

using namespace vetlis;
using namespace vetlis::platform;
using Clock = std::chrono::steady_clock;

TEST_CASE("a pulled cable ends the wait as gone, and the port is closed")
{
    SerialPort port;
    REQUIRE(port.Open(L"COM1").Problem == SerialOpenProblem::None);
    std::vector<std::uint8_t> identify{0, protocol::CmdIdentify, 0, 0};
    protocol::SealFrame(identify, 2);

    std::uint8_t reply[10];
    for (int exchange = 1; exchange <= 2; ++exchange) {
        CAPTURE(exchange);
        REQUIRE(port.Write(identify.data(), identify.size()));
        std::size_t got = 0;
        while (got < sizeof reply) {
            const SerialReadResult read = port.Read(reply + got, sizeof reply - got, 1000, -1);
            REQUIRE(read.End == SerialReadEnd::Bytes);
            got += read.Count;
        }
    }

    const auto start = Clock::now();
    SerialReadResult read;
    for (int wait = 0; wait < 5 && read.End != SerialReadEnd::Gone; ++wait)
        read = port.Read(reply, sizeof reply, 1000, -1);
    CHECK(read.End == SerialReadEnd::Gone);
    CHECK(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() < 1500);
    CHECK_FALSE(port.IsOpen());
    CHECK_FALSE(port.Write(identify.data(), identify.size()));
}
