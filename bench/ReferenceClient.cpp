/*
 * Runs a whole-chip write, read or compare over a serial port, one request at a time, and times
 * it. ReferenceRun selects the chip, walks its addresses in pages or 32-byte blocks, then sends a
 * closing SelectChip. Each step goes through RawPort::exchange, which adds the CRC, sends the
 * frame and blocks until the whole reply is in and checked. A failed exchange throws, which skips
 * the remaining steps and leaves RawPort's destructor to close the port.
 */
#include "ReferenceClient.h"

#include "protocol/Crc16.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace vetlis::bench {

namespace {

constexpr std::uint8_t FrameStart = 0x3C;
constexpr std::uint8_t SelectChip = 0x10;
constexpr std::uint8_t ControlByte = 0xA0;
constexpr std::uint32_t ReadBlockBytes = 32;
constexpr std::uint8_t StatusNoChip = 1;
constexpr std::uint8_t StatusWriteError = 2;
constexpr int ReplyTimeoutMs = 1000;

class RawPort {
public:
    explicit RawPort(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + path);
        termios settings{};
        tcgetattr(fd_, &settings);
        // Raw mode stops the terminal layer from echoing, editing lines or translating bytes,
        // which would corrupt binary frames.
        cfmakeraw(&settings);
        cfsetspeed(&settings, B115200);
        tcsetattr(fd_, TCSANOW, &settings);
    }
    ~RawPort() { close(fd_); }
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    // Sends payload as a frame and waits for a valid reply of replyLength
    // bytes before the CRC; returns the reply.
    const std::vector<std::uint8_t>& exchange(std::vector<std::uint8_t> frame, std::size_t replyLength)
    {
        AppendCrc(frame);
        if (write(fd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            throw std::runtime_error("short write");
        // The buffer is reused, so the reference returned is good only until the next exchange.
        reply_.resize(replyLength + 2);
        std::size_t got = 0;
        while (got < reply_.size()) {
            pollfd readable{fd_, POLLIN, 0};
            // The timeout starts afresh for each piece of the reply, so it limits silence on the
            // line, not the whole exchange.
            const int ready = poll(&readable, 1, ReplyTimeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                throw std::runtime_error("no reply");
            const ssize_t count = read(fd_, reply_.data() + got, reply_.size() - got);
            if (count <= 0)
                throw std::runtime_error("line closed");
            got += static_cast<std::size_t>(count);
        }
        // The CRC covers the reply from its start byte on and arrives low byte first.
        const std::uint32_t crc = Crc16(reply_.data(), replyLength);
        if (reply_[0] != FrameStart || reply_[replyLength] != (crc & 0xFF) || reply_[replyLength + 1] != (crc >> 8))
            throw std::runtime_error("bad reply");
        return reply_;
    }

private:
    static void AppendCrc(std::vector<std::uint8_t>& frame)
    {
        const std::uint32_t crc = Crc16(frame.data(), frame.size());
        frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    }

    int fd_;
    std::vector<std::uint8_t> reply_;
};

// Addresses go out as two bytes, high first: 0x1234 becomes 0x12 and 0x34. Higher bits are
// dropped.
std::uint8_t High(std::uint32_t address) { return static_cast<std::uint8_t>(address >> 8); }
std::uint8_t Low(std::uint32_t address) { return static_cast<std::uint8_t>(address); }

} // namespace

// For a write or compare, image must hold at least chip.Size bytes; a read ignores it. PageSize
// must not be zero, or the write loop would not advance.
double ReferenceRun(const std::string& port, Operation operation, const ChipShape& chip,
                    const std::vector<std::uint8_t>& image)
{
    const auto started = std::chrono::steady_clock::now();
    RawPort line(port);
    line.exchange({FrameStart, SelectChip, chip.FamilyCode, chip.AddressMode}, 2);
    if (operation == Operation::Write) {
        for (std::uint32_t address = 0; address < chip.Size; address += chip.PageSize) {
            // The last page may be short: 100 bytes in pages of 32 go as 32, 32, 32 and 4. The
            // count travels in one byte, so a page must not exceed 255 bytes.
            const std::uint32_t count = std::min(chip.PageSize, chip.Size - address);
            std::vector<std::uint8_t> frame{FrameStart, chip.WriteCommand, ControlByte, High(address), Low(address),
                                            static_cast<std::uint8_t>(count)};
            frame.insert(frame.end(), image.begin() + address, image.begin() + address + count);
            const std::uint8_t status = line.exchange(std::move(frame), 3)[2];
            if (status == StatusNoChip || status == StatusWriteError)
                throw std::runtime_error("write refused");
        }
    } else {
        for (std::uint32_t address = 0; address < chip.Size; address += ReadBlockBytes) {
            // The 35 is three leading bytes and 32 of data. A full block is requested even at the
            // chip's end; count then keeps the compare within the image.
            const auto& reply = line.exchange({FrameStart, chip.ReadCommand, ControlByte, High(address), Low(address),
                                               ReadBlockBytes}, 35);
            const std::uint32_t count = std::min(ReadBlockBytes, chip.Size - address);
            if (operation == Operation::Compare && !std::equal(image.begin() + address,
                                                               image.begin() + address + count, reply.begin() + 3))
                throw std::runtime_error("the chip differs from the image");
        }
    }
    line.exchange({FrameStart, SelectChip, 0, 0}, 3);
    // Computed before line is destroyed, so closing the port is not timed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

} // namespace vetlis::bench
