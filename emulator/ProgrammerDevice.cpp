/*
 * Answers request frames from a chip held as a byte vector. The reply starts with the echoed
 * command, gets whatever that command adds, and is closed with a CRC. Block commands work only
 * after a select has stored a family matching both the chip and the command, and that selection
 * lasts until another select or a disconnect. Requests must already be valid frames, as their
 * fields are read without length checks.
 */
#include "ProgrammerDevice.h"

#include "RequestScanner.h"
#include "protocol/Crc16.h"
#include "protocol/FrameFormat.h"

#include <algorithm>

namespace vetlis::emu {
namespace {

constexpr std::uint8_t Erased = 0xFF;
constexpr std::uint8_t WriteDone = 0;
constexpr std::uint8_t RefusedNoChip = protocol::StatusNoChip;
constexpr std::uint8_t RefusedWriteProtected = protocol::StatusWriteError;

// Block requests are laid out as start 0, command 1, control byte 2, address 3 and 4 (high byte
// first), count 5, data from 6.
constexpr std::size_t AddressOffset = 3;
constexpr std::size_t DataOffset = 6;
constexpr std::size_t CountOffset = 5;

std::uint32_t RequestAddress(std::span<const std::uint8_t> request)
{
    return (std::uint32_t{request[AddressOffset]} << 8) | request[AddressOffset + 1];
}

// 0x2x belongs to family 1 (24), 0x3x to 2 (25), 0x4x to 3 (93).
int CommandFamily(std::uint8_t command)
{
    return (command >> 4) - 1;
}

void AppendCrc(std::vector<std::uint8_t>& frame)
{
    const std::uint32_t crc = Crc16(frame.data(), frame.size());
    // The CRC goes out low byte first, unlike the address.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

} // namespace

ProgrammerDevice::ProgrammerDevice(const Options& options)
    : family_(options.Family),
      pageSize_(options.PageSize),
      writeProtected_(options.WriteProtected),
      versionMajor_(options.VersionMajor),
      versionMinor_(options.VersionMinor),
      serial_(options.Serial),
      memory_(options.Size, Erased)
{
}

// Bytes that fit the new size survive and only added cells are erased. The tool's selection is
// untouched, so a chip of another family is refused until it is selected.
void ProgrammerDevice::setChip(int family, std::uint32_t size, std::uint32_t pageSize)
{
    family_ = family;
    pageSize_ = pageSize;
    memory_.resize(size, Erased);
}

void ProgrammerDevice::setMemory(std::span<const std::uint8_t> bytes)
{
    const std::size_t kept = std::min(bytes.size(), memory_.size());
    std::copy_n(bytes.begin(), kept, memory_.begin());
    std::fill(memory_.begin() + kept, memory_.end(), Erased);
}

bool ProgrammerDevice::chipPresent() const
{
    return family_ != 0 && !memory_.empty();
}

// The chipPresent test also guarantees a nonzero size, which the modulo operations in readBlock
// and writeBlock rely on.
bool ProgrammerDevice::blockAllowed(std::uint8_t command) const
{
    return chipPresent() && selectedFamily_ == family_ && CommandFamily(command) == family_;
}

void ProgrammerDevice::answer(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply)
{
    const std::uint8_t command = request[1];
    reply.assign({protocol::FrameStart, command});

    if (command == protocol::CmdIdentify) {
        reply.push_back(versionMajor_);
        reply.push_back(versionMinor_);
        reply.insert(reply.end(), serial_.begin(), serial_.end());
    } else if (command == protocol::CmdDisconnect) {
        selectedFamily_ = 0;
        addressMode_ = 0;
    } else if (command == protocol::CmdSelectChip) {
        selectedFamily_ = request[2];
        addressMode_ = request[3];
        // Only a deselect carries this extra byte; selecting a real family is answered by the bare
        // command echo.
        if (selectedFamily_ == 0)
            reply.push_back(0x00);
    } else if (IsReadBlock(command)) {
        readBlock(request, reply);
    } else if (IsWriteBlock(command)) {
        reply.push_back(writeBlock(request));
    }
    AppendCrc(reply);
}

void ProgrammerDevice::readBlock(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply) const
{
    if (!blockAllowed(request[1])) {
        reply.push_back(RefusedNoChip);
        return;
    }
    reply.push_back(protocol::BlockLength);
    const std::size_t size = memory_.size();
    const std::size_t address = RequestAddress(request) % size;
    for (std::size_t i = 0; i < protocol::BlockLength; ++i) {
        // A read running past the last cell continues at address 0. The weak cell flips the bit
        // only in the reply, so memory() still shows the stored value.
        const std::size_t at = (address + i) % size;
        reply.push_back(weakCell_ && at == 0 ? memory_[at] ^ 0x01 : memory_[at]);
    }
}

std::uint8_t ProgrammerDevice::writeBlock(std::span<const std::uint8_t> request)
{
    if (!blockAllowed(request[1]))
        return RefusedNoChip;
    if (writeProtected_)
        return RefusedWriteProtected;

    // A real EEPROM latches the page of the first address; bytes past the page
    // end wrap round to the page start instead of spilling into the next page.
    const std::size_t size = memory_.size();
    // A page size of 0 counts as 1, which avoids dividing by zero.
    const std::size_t page = std::max<std::uint32_t>(pageSize_, 1);
    const std::size_t address = RequestAddress(request) % size;
    const std::size_t pageStart = address - address % page;
    const std::size_t count = request[CountOffset];
    // With 32-byte pages, four bytes written at address 62 have page start 32 and land in cells
    // 62, 63, 32 and 33.
    for (std::size_t i = 0; i < count; ++i)
        memory_[(pageStart + (address - pageStart + i) % page) % size] = request[DataOffset + i];
    return WriteDone;
}

} // namespace vetlis::emu
