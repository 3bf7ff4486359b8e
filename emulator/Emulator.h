#pragma once

#include <array>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vetlis::emu {

// Faults the emulated programmer can inject. Exchanges and replies are counted
// from 1 over every valid request frame it has received since it started;
// setFaults does not restart the count.
struct Faults {
    bool Silent = false;              // never answers
    int DropReply = 0;                // reply k is not sent (0: none)
    int CorruptReply = 0;             // reply k goes out with a wrong CRC
    int LateReply = 0;                // reply k goes out LateBy late; later requests wait behind it
    int LateCount = 1;                // and so do the replies after it, this many in all
    std::chrono::milliseconds LateBy{1500};
    int SplitPieces = 0;              // every reply in this many pieces (0/1: whole)
    std::chrono::milliseconds SplitGap{2};
    int GarbageBytes = 0;             // this many garbage bytes (never '<') before every reply
    int CloseAfter = 0;               // the terminal closes after the k-th exchange (cable pulled)
    int WeakChip = 0;                 // chip k (counted from 1 as chips go in) reads bit 0 of address 0 flipped
};

struct Options {
    // Chip in the socket: family code 1 (24), 2 (25), 3 (93); 0 = empty socket.
    // Contents start erased (0xFF).
    int Family = 1;
    std::uint32_t Size = 8192;
    std::uint32_t PageSize = 32;
    bool WriteProtected = false;
    std::uint8_t VersionMajor = 2;
    std::uint8_t VersionMinor = 0x0B;
    std::array<std::uint8_t, 4> Serial{0x00, 0x1C, 0xA5, 0x07};
    Faults Fault;
    // Pacing: every byte in either direction costs its line time at 115200 baud,
    // every WriteBlock a page write time.
    bool Paced = false;
    std::chrono::nanoseconds ByteTime{86805}; // 10 bits at 115200 baud
    std::chrono::microseconds PageWriteTime{5000};
    // A USB adapter's latency timer on the tool's side of the line: replies are
    // held until its next tick unless a USB packet fills (0: a plain serial line).
    std::chrono::milliseconds UsbLatency{0};
    std::string SymlinkPath;          // when set, a symlink to the terminal is placed here
    // A production line: once a chip link that wrote has closed, the chip is
    // taken out as the next chip link that read from it closes (the tool has
    // looked at it again; a link that failed before reading shows nothing),
    // saved as chip-SSSSSSSS-NNNN.bin in TakeOutFolder when one is given (S the
    // programmer's serial number, N the chip's number from 1, or past the
    // files a run before left there); the socket then
    // stays empty for EmptyFor, and a blank chip goes in.
    bool TakeOut = false;
    std::filesystem::path TakeOutFolder;
    std::chrono::milliseconds EmptyFor{1000};
};

struct Counters {
    int Requests = 0;       // valid request frames
    int BadFrames = 0;      // frames ignored for their CRC or an unknown command
    int Replies = 0;        // replies sent (counted as they start out)
    int Dropped = 0;        // replies left out by DropReply
    int Delivered = 0;      // replies whose last byte has gone out
    int FaultsInjected = 0;
    int ChipsTakenOut = 0;
};

// An emulated programmer on its own pseudo-terminal, served by its own thread.
// Every member may be called from any thread.
class Emulator {
public:
    // Throws PortError when the terminal or the symlink cannot be made.
    explicit Emulator(Options options);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // The terminal to open (e.g. /dev/pts/7), or the symlink when one was asked for.
    std::string portPath() const;

    // The chip's bytes, exactly its size. New contents fill it from address 0;
    // what they do not reach is erased, what lies beyond its size is dropped.
    std::vector<std::uint8_t> contents() const;
    void setContents(const std::vector<std::uint8_t>& bytes);
    // Raw binary files; false when the file cannot be read or written.
    bool loadContents(const std::string& file);
    bool saveContents(const std::string& file) const;

    // Changes that take effect from the next request on.
    void setFaults(const Faults& faults);
    void setChip(int family, std::uint32_t size, std::uint32_t pageSize);
    void setWriteProtected(bool on);
    // A paced programmer's time per WriteBlock, as Options::PageWriteTime.
    void setPageWriteTime(std::chrono::microseconds time);

    Counters counters() const;
    // The valid request frames received most recently, oldest first, bytes as
    // on the wire (for tests): at most RequestsKept, so that a programmer
    // serving a production line for days keeps its memory.
    std::vector<std::vector<std::uint8_t>> requests() const;
    // Every request of a write with verification of the largest chip (two
    // times 2048 blocks) and of the chip links around it.
    static constexpr std::size_t RequestsKept = 8192;
    // True once CloseAfter has pulled the cable: the terminal and its symlink
    // are gone by then, even for a tool that has only just seen the hang-up.
    bool terminalClosed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vetlis::emu
