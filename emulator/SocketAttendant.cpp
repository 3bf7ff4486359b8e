/*
 * Plays the operator who swaps chips in the emulated programmer, driven only by the requests the
 * tool sends. beforeRequest ends an empty-socket period and sets the weak cell before the device
 * answers; afterRequest follows the chip link and calls takeOut once a chip is done. The time
 * comes in as an argument, so nothing changes between requests. takeOut leaves behind the family,
 * page size and due time that a later beforeRequest uses.
 */
#include "SocketAttendant.h"

#include "ProgrammerDevice.h"
#include "RequestScanner.h"
#include "protocol/FrameFormat.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vetlis::emu {
namespace {

std::string SerialText(const std::array<std::uint8_t, 4>& serial)
{
    // Eight hex digits and the terminator: bytes 01 ab 00 7f give "01ab007f".
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", serial[0], serial[1], serial[2], serial[3]);
    return text;
}

// Only the tool's own close counts: a link left open by a tool that died is
// forgotten when the next one opens.
bool ClosesChipLink(std::span<const std::uint8_t> request)
{
    return request[1] == protocol::CmdSelectChip && request[2] == 0;
}

bool OpensChipLink(std::span<const std::uint8_t> request)
{
    return request[1] == protocol::CmdSelectChip && request[2] != 0;
}

} // namespace

SocketAttendant::SocketAttendant(const Options& options)
    : enabled_(options.TakeOut),
      folder_(options.TakeOutFolder),
      emptyFor_(options.EmptyFor),
      serial_(SerialText(options.Serial))
{
}

void SocketAttendant::beforeRequest(ProgrammerDevice& device, Clock::time_point now, int weakChip)
{
    // The new chip goes in with the first request at or after nextChipAt_, so a quiet tool leaves
    // the socket empty for longer than emptyFor_.
    if (socketEmpty_ && now >= nextChipAt_) {
        device.setChip(family_, static_cast<std::uint32_t>(device.memory().size()), pageSize_);
        device.setMemory({});
        socketEmpty_ = false;
        ++chipNumber_;
    }
    // Chip numbers start at 1, so a weakChip of 0 matches no chip.
    device.setWeakCell(!socketEmpty_ && weakChip == chipNumber_);
}

bool SocketAttendant::afterRequest(std::span<const std::uint8_t> request, ProgrammerDevice& device,
                                   Clock::time_point now)
{
    // A link opened while the socket is empty stays untracked, even if a chip goes in before it
    // closes.
    if (!enabled_ || socketEmpty_)
        return false;
    if (OpensChipLink(request)) {
        linkOpen_ = true;
        wroteInLink_ = false;
        readInLink_ = false;
    } else if (linkOpen_ && IsWriteBlock(request[1])) {
        wroteInLink_ = true;
    } else if (linkOpen_ && IsReadBlock(request[1])) {
        readInLink_ = true;
    } else if (linkOpen_ && ClosesChipLink(request)) {
        linkOpen_ = false;
        // Write in one link, read in the next: closing the first sets writtenAndClosed_, closing
        // the second takes the chip out. A link that both writes and reads leaves the chip in.
        if (wroteInLink_) {
            writtenAndClosed_ = true;
        } else if (writtenAndClosed_ && readInLink_) {
            // Only a link that read has shown the operator the chip is done.
            takeOut(device, now);
            return true;
        }
    }
    return false;
}

void SocketAttendant::takeOut(ProgrammerDevice& device, Clock::time_point now)
{
    if (!folder_.empty()) {
        // A later run into the same folder goes on after the chips saved
        // before instead of writing over them.
        char name[32];
        // With 0001 and 0002 in the folder, chip 1 is saved as 0003 and chip 2 as 0004.
        savedNumber_ = std::max(savedNumber_, chipNumber_);
        for (;; ++savedNumber_) {
            std::snprintf(name, sizeof name, "chip-%s-%04d.bin", serial_.c_str(), savedNumber_);
            std::error_code unknown;
            if (!std::filesystem::exists(folder_ / name, unknown))
                break;
        }
        ++savedNumber_;
        const std::vector<std::uint8_t>& bytes = device.memory();
        std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes, so the check below also covers bytes that were still buffered.
        out.close();
        if (out.fail())
            std::fprintf(stderr, "vetlis-emu: cannot save the chip taken out to %s\n",
                         reinterpret_cast<const char*>((folder_ / name).u8string().c_str()));
    }
    // Read before setChip passes family 0, because beforeRequest gives both values to the next
    // chip.
    family_ = device.family();
    pageSize_ = device.pageSize();
    device.setChip(0, static_cast<std::uint32_t>(device.memory().size()), pageSize_);
    socketEmpty_ = true;
    writtenAndClosed_ = false;
    nextChipAt_ = now + emptyFor_;
}

} // namespace vetlis::emu
