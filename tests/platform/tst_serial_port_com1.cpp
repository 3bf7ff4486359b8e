// The Windows serial port against an emulated programmer on COM1 (wine's COM1
// mapped to the emulator's pseudo-terminal by tests/windows/RunWithEmulatorsOnCom.sh):
// the port found in the system's list, requests answered, a block written and
// read back, waits that end on time, at a stop or at once with bytes waiting,
// a port that is not there.

#include "platform/SerialPort.h"
#include "protocol/FrameFormat.h"

#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace vetlis;
using namespace vetlis::platform;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint8_t Read24 = 0x20;
constexpr std::uint8_t Write24 = 0x21;

Bytes Frame(Bytes payload)
{
    Bytes frame(payload.size() + 3);
    std::copy(payload.begin(), payload.end(), frame.begin() + 1);
    protocol::SealFrame(frame, payload.size() + 1);
    return frame;
}

// Sends a request and gathers its reply of count bytes, read as it comes.
Bytes Exchange(SerialPort& port, const Bytes& request, std::size_t count)
{
    REQUIRE(port.Write(request.data(), request.size()));
    Bytes reply(count);
    std::size_t got = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (got < count && Clock::now() < deadline) {
        const SerialReadResult read = port.Read(reply.data() + got, count - got, 1000, -1);
        if (read.End == SerialReadEnd::Gone)
            break;
        got += read.Count;
    }
    reply.resize(got);
    return reply;
}

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

TEST_CASE("COM1 is in the system's list of ports")
{
    const std::vector<std::wstring> names = SerialPortNames();
    CHECK(std::find(names.begin(), names.end(), L"COM1") != names.end());
}

TEST_CASE("the programmer on COM1 answers identify, and a block written is read back")
{
    SerialPort port;
    const SerialOpenResult opened = port.Open(L"COM1");
    INFO(opened.SystemReason);
    REQUIRE(opened.Problem == SerialOpenProblem::None);

    CHECK(Exchange(port, Frame({protocol::CmdIdentify}), 10) == Frame({0x02, 0x02, 0x0B, 0x00, 0x1C, 0xA5, 0x07}));
    CHECK(Exchange(port, Frame({protocol::CmdSelectChip, 1, 0}), 4) == Frame({protocol::CmdSelectChip}));

    Bytes write{Write24, protocol::ControlByte, 0x00, 0x40, protocol::BlockLength};
    Bytes block(protocol::BlockLength);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    write.insert(write.end(), block.begin(), block.end());
    CHECK(Exchange(port, Frame(write), 5) == Frame({Write24, 0x00}));

    const Bytes reply =
        Exchange(port, Frame({Read24, protocol::ControlByte, 0x00, 0x40, protocol::BlockLength}), 37);
    REQUIRE(reply.size() == 37);
    CHECK(protocol::IsFrame(reply, 35));
    CHECK(Bytes(reply.begin() + 3, reply.begin() + 35) == block);

    CHECK(Exchange(port, Frame({protocol::CmdSelectChip, 0, 0}), 5) == Frame({protocol::CmdSelectChip, 0x00}));
}

TEST_CASE("a wait ends when its time is up, at once when a stop is asked, and at once with nothing waiting")
{
    SerialPort port;
    REQUIRE(port.Open(L"COM1").Problem == SerialOpenProblem::None);
    std::uint8_t byte = 0;

    auto start = Clock::now();
    CHECK(port.Read(&byte, 1, 300, -1).End == SerialReadEnd::TimedOut);
    CHECK(MillisecondsSince(start) >= 250);
    CHECK(MillisecondsSince(start) < 1000);

    start = Clock::now();
    CHECK(port.Read(&byte, 1, 0, -1).End == SerialReadEnd::TimedOut);
    CHECK(MillisecondsSince(start) < 200);

    const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    REQUIRE(stop != nullptr);
    std::thread stopper([stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::SetEvent(stop);
    });
    start = Clock::now();
    CHECK(port.Read(&byte, 1, 5000, reinterpret_cast<std::intptr_t>(stop)).End == SerialReadEnd::Woken);
    CHECK(MillisecondsSince(start) < 1000);
    stopper.join();
    ::CloseHandle(stop);

    // The port still serves after a wait was cut.
    CHECK(Exchange(port, Frame({protocol::CmdIdentify}), 10).size() == 10);
}

// A second open of a port another program holds is refused on Windows; wine
// opens a pseudo-terminal twice, so only "not there" can be shown here.
TEST_CASE("a port that is not there is told as such, and the port opens again after a close")
{
    SerialPort port;
    const SerialOpenResult missing = port.Open(L"COM57");
    INFO(missing.SystemReason);
    CHECK(missing.Problem == SerialOpenProblem::NoDevice);
    CHECK_FALSE(port.IsOpen());

    REQUIRE(port.Open(L"COM1").Problem == SerialOpenProblem::None);
    port.Close();
    CHECK_FALSE(port.IsOpen());
    std::uint8_t byte = 0;
    CHECK(port.Read(&byte, 1, 10, -1).End == SerialReadEnd::Gone);
    REQUIRE(port.Open(L"COM1").Problem == SerialOpenProblem::None);
    CHECK(Exchange(port, Frame({protocol::CmdIdentify}), 10).size() == 10);
}

TEST_CASE("bytes already waiting are taken without a wait, and only they")
{
    SerialPort port;
    REQUIRE(port.Open(L"COM1").Problem == SerialOpenProblem::None);
    const Bytes request = Frame({protocol::CmdIdentify});
    REQUIRE(port.Write(request.data(), request.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Bytes reply(64);
    const auto start = Clock::now();
    const SerialReadResult read = port.Read(reply.data(), reply.size(), 0, -1);
    CHECK(MillisecondsSince(start) < 200);
    CHECK(read.End == SerialReadEnd::Bytes);
    REQUIRE(read.Count == 10);
    CHECK(protocol::IsFrame(reply, 8));

    // A discarded reply is not read later.
    REQUIRE(port.Write(request.data(), request.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    port.DiscardInput();
    CHECK(port.Read(reply.data(), reply.size(), 0, -1).End == SerialReadEnd::TimedOut);
}
