#include "Emulator.h"

#include "ProgrammerDevice.h"
#include "PseudoTerminal.h"
#include "RequestScanner.h"
#include "SocketAttendant.h"
#include "TerminalLine.h"
#include "UsbAdapter.h"
#include "link/PortError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace vetlis::emu {
namespace {

// Paced replies go out in chunks of this many bytes, each at the moment its
// last byte would have left a real UART: close to the line's timing without a
// system call per byte.
constexpr std::size_t PacedChunk = 8;

// Before the cable is pulled the tool gets up to DeliveryLimit (its own reply
// wait) to read the last reply. Bytes not yet seen unread may still be on their
// way through the kernel, so nothing unread counts only after DeliverySettle.
constexpr auto DeliveryLimit = std::chrono::seconds(1);
constexpr auto DeliverySettle = std::chrono::milliseconds(50);
constexpr auto DeliveryPoll = std::chrono::milliseconds(1);

// Garbage never contains the start byte, so it cannot pass for a reply.
constexpr std::uint8_t GarbagePattern[] = {0x00, 0xAA};

// An eventfd stays readable until its counter is read, so a wake-up written before the thread
// starts to wait is not lost.
int OpenWakeUp()
{
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        throw PortError(std::string("eventfd: ") + std::strerror(errno));
    return fd;
}

// Inverts the last two bytes, where the frame carries its CRC, so the result differs from the
// right value whatever that was. The frame must hold at least two bytes.
void CorruptCrc(std::vector<std::uint8_t>& frame)
{
    frame[frame.size() - 2] ^= 0xFF;
    frame[frame.size() - 1] ^= 0xFF;
}

} // namespace

struct Emulator::Impl {
    explicit Impl(const Options& options);
    ~Impl();

    void serve();
    bool serveReceived();
    bool exchange(std::size_t offset, std::size_t length);

    // What shapeReply decided for one exchange. When Answered is false nothing is sent, and Pieces
    // and Due are not used.
    struct Delivery {
        bool Answered;
        int Pieces;
        Clock::time_point Due;
        int Injected;     // faults this exchange suffers
    };
    Delivery shapeReply(const Faults& fault, int number, Clock::time_point due);
    bool transmit(int pieces, std::chrono::milliseconds gap, Clock::time_point due);
    bool transmitPaced(const std::uint8_t* data, std::size_t count, Clock::time_point start);
    bool transmitThroughUsb(int pieces, std::chrono::milliseconds gap, Clock::time_point due);
    void awaitDelivery();
    Clock::duration lineTime(std::size_t bytes) const { return byteTime * static_cast<Clock::rep>(bytes); }

    const bool paced;
    const std::chrono::nanoseconds byteTime;
    const std::chrono::milliseconds usbLatency;

    PseudoTerminal terminal;
    const int wakeUp;
    TerminalLine line;

    mutable std::mutex mutex;
    ProgrammerDevice device;
    SocketAttendant attendant;
    Faults faults;
    std::chrono::microseconds pageWriteTime;
    Counters counters;
    std::deque<std::vector<std::uint8_t>> recentRequests;
    bool closed = false;

    // The serving thread's own.
    std::vector<std::uint8_t> reply;
    // The bytes as they go out: the reply with any garbage before it.
    std::vector<std::uint8_t> wire;
    std::vector<Clock::time_point> uartArrivals;
    // When the last request had fully arrived and the last reply had fully left. The two
    // directions are kept apart, as on a full-duplex line.
    Clock::time_point receiveLineFree{};
    Clock::time_point sendLineFree{};

    std::thread server;
};

Emulator::Impl::Impl(const Options& options)
    : paced(options.Paced),
      byteTime(options.ByteTime),
      usbLatency(options.UsbLatency),
      terminal(options.SymlinkPath),
      wakeUp(OpenWakeUp()),
      line(terminal.master(), wakeUp),
      device(options),
      attendant(options),
      faults(options.Fault),
      pageWriteTime(options.PageWriteTime),
      server([this] { serve(); })
{
}

Emulator::Impl::~Impl()
{
    const std::uint64_t one = 1;
    // Tried again when a signal interrupts the write, since without the wake-up the join below
    // could wait forever.
    while (::write(wakeUp, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // The descriptor is closed only after the join: until then the thread may still be waiting on
    // it.
    server.join();
    ::close(wakeUp);
}

void Emulator::Impl::serve()
{
    // Paced replies sleep until each piece is due; the default 50 µs of timer
    // slack would make every reply late by that much.
    prctl(PR_SET_TIMERSLACK, 1);
    while (line.awaitInput()) {
        if (!serveReceived())
            return;
    }
}

bool Emulator::Impl::serveReceived()
{
    ReceivedBytes& received = line.received();
    std::size_t offset = 0;
    bool serving = true;
    while (serving) {
        // The span is built anew on each round, because exchange may gather more bytes into the
        // buffer and so move its storage.
        const Scan scan = ScanRequest(std::span(received.Bytes).subspan(offset));
        // An unfinished request stays in the buffer until more bytes arrive.
        if (scan.Kind == ScanKind::NeedMore)
            break;
        if (scan.Kind == ScanKind::BadFrame) {
            std::lock_guard lock(mutex);
            ++counters.BadFrames;
        } else if (scan.Kind == ScanKind::Request) {
            serving = exchange(offset, scan.Length);
        }
        offset += scan.Length;
    }
    // Consumed in one go after the loop, so that offset stays valid throughout. After a failure
    // the thread ends and the buffer no longer matters.
    if (serving)
        received.consume(offset);
    return serving;
}

// One request and its reply, with whatever fault the exchange is chosen for.
// Bytes that arrive meanwhile are gathered behind the request and answered
// after it, as a stop-and-wait device would.
bool Emulator::Impl::exchange(std::size_t offset, std::size_t length)
{
    const ReceivedBytes& received = line.received();
    const std::span request(received.Bytes.data() + offset, length);

    int number = 0;
    Faults fault;
    std::chrono::microseconds pageWrite{};
    {
        std::lock_guard lock(mutex);
        number = ++counters.Requests;
        if (recentRequests.size() == RequestsKept)
            recentRequests.pop_front();
        recentRequests.emplace_back(request.begin(), request.end());
        fault = faults;
        pageWrite = pageWriteTime;
        const Clock::time_point now = Clock::now();
        attendant.beforeRequest(device, now, fault.WeakChip);
        device.answer(request, reply);
        if (attendant.afterRequest(request, device, now))
            ++counters.ChipsTakenOut;
    }

    Clock::time_point due{};
    if (paced) {
        const Clock::time_point heard = std::max(received.Arrivals[offset], receiveLineFree) + lineTime(length);
        receiveLineFree = heard;
        due = IsWriteBlock(request[1]) ? heard + pageWrite : heard;
    }

    const Delivery delivery = shapeReply(fault, number, due);
    {
        std::lock_guard lock(mutex);
        counters.Replies += delivery.Answered ? 1 : 0;
        counters.Dropped += !fault.Silent && fault.DropReply == number ? 1 : 0;
        counters.FaultsInjected += delivery.Injected;
    }

    if (delivery.Answered) {
        if (!transmit(delivery.Pieces, fault.SplitGap, delivery.Due))
            return false;
        std::lock_guard lock(mutex);
        ++counters.Delivered;
    }
    if (fault.CloseAfter == number) {
        if (delivery.Answered)
            awaitDelivery();
        // The kernel wakes the tool with the hang-up before it removes the
        // terminal's node, later in the same close; closing under the lock
        // makes terminalClosed() wait for the whole close, so whoever sees the
        // cable pulled finds it gone, node and symlink alike.
        std::lock_guard lock(mutex);
        closed = true;
        terminal.close();
        return false;
    }
    return true;
}

// Puts the reply on `wire` as this exchange's faults have it go out.
Emulator::Impl::Delivery Emulator::Impl::shapeReply(const Faults& fault, int number, Clock::time_point due)
{
    Delivery delivery{!fault.Silent && fault.DropReply != number, 1, due, 0};
    // Counted first, because the closing happens even when the reply itself is withheld.
    if (fault.CloseAfter == number)
        ++delivery.Injected;
    if (!delivery.Answered) {
        ++delivery.Injected;
        return delivery;
    }
    if (fault.CorruptReply == number) {
        // Done on the reply before it is copied to wire, where the garbage would come first.
        CorruptCrc(reply);
        ++delivery.Injected;
    }
    // LateReply 3 with LateCount 2 delays exchanges 3 and 4; a LateReply of 0 delays none.
    if (fault.LateReply > 0 && number >= fault.LateReply && number < fault.LateReply + fault.LateCount) {
        // Without pacing, due is still the clock's epoch; counting from there would give no delay
        // at all.
        delivery.Due = std::max(due, Clock::now()) + fault.LateBy;
        ++delivery.Injected;
    }
    wire.clear();
    for (int i = 0; i < fault.GarbageBytes; ++i)
        wire.push_back(GarbagePattern[i % std::size(GarbagePattern)]);
    if (fault.GarbageBytes > 0)
        ++delivery.Injected;
    wire.insert(wire.end(), reply.begin(), reply.end());
    // No more pieces than bytes, so that none is empty: 20 pieces of an 8-byte reply become 8. The
    // reply must not be empty, or the upper bound would fall below the lower one.
    delivery.Pieces = std::clamp(fault.SplitPieces, 1, static_cast<int>(wire.size()));
    if (delivery.Pieces > 1)
        ++delivery.Injected;
    return delivery;
}

bool Emulator::Impl::transmit(int pieces, std::chrono::milliseconds gap, Clock::time_point due)
{
    if (usbLatency > usbLatency.zero())
        return transmitThroughUsb(pieces, gap, due);
    // A paced reply cannot start before the previous one has left the line.
    Clock::time_point start = paced ? std::max(due, sendLineFree) : due;
    std::size_t sent = 0;
    for (int piece = 0; piece < pieces; ++piece) {
        // The gap runs from the computed end of the last piece when paced, otherwise from the
        // moment its write returned.
        if (piece > 0)
            start = (paced ? start : Clock::now()) + gap;
        if (!line.waitUntil(start))
            return false;
        // Computed from the total each time, so the rounding adds up to the full length: 10 bytes
        // in 3 pieces end at 3, 6 and 10.
        const std::size_t end = wire.size() * static_cast<std::size_t>(piece + 1) / static_cast<std::size_t>(pieces);
        const std::size_t count = end - sent;
        if (paced) {
            if (!transmitPaced(wire.data() + sent, count, start))
                return false;
            start += lineTime(count);
        } else if (!line.writeAll(wire.data() + sent, count)) {
            return false;
        }
        sent = end;
    }
    if (paced)
        sendLineFree = start;
    return true;
}

bool Emulator::Impl::transmitPaced(const std::uint8_t* data, std::size_t count, Clock::time_point start)
{
    for (std::size_t done = 0; done < count;) {
        const std::size_t chunk = std::min(PacedChunk, count - done);
        // Each chunk waits for its last byte: 20 bytes go out after 8, 16 and 20 byte times.
        // Counting from start rather than from the last chunk keeps late wake-ups from adding up.
        if (!line.waitUntil(start + lineTime(done + chunk)) || !line.writeAll(data + done, chunk))
            return false;
        done += chunk;
    }
    return true;
}

// The reply reaches the adapter as it would reach the tool on a plain line;
// the adapter then passes it on in packets.
bool Emulator::Impl::transmitThroughUsb(int pieces, std::chrono::milliseconds gap, Clock::time_point due)
{
    // Without pacing the start is raised to the present, because the adapter's packets are worked
    // out from these arrival times.
    Clock::time_point start = paced ? std::max(due, sendLineFree) : std::max(due, Clock::now());
    uartArrivals.clear();
    std::size_t sent = 0;
    for (int piece = 0; piece < pieces; ++piece) {
        if (piece > 0)
            start += gap;
        const std::size_t end = wire.size() * static_cast<std::size_t>(piece + 1) / static_cast<std::size_t>(pieces);
        // One arrival for each byte of wire, in the same order, so that the packets' Begin and End
        // can index wire below. Without pacing a whole piece arrives at once.
        for (std::size_t byte = 1; byte <= end - sent; ++byte)
            uartArrivals.push_back(paced ? start + lineTime(byte) : start);
        if (paced)
            start += lineTime(end - sent);
        sent = end;
    }
    if (paced)
        sendLineFree = start;
    for (const UsbPacket& packet : UsbPackets(uartArrivals, usbLatency)) {
        if (!line.waitUntil(packet.At) || !line.writeAll(wire.data() + packet.Begin, packet.End - packet.Begin))
            return false;
    }
    return true;
}

// Closing the master hangs the terminal up, which throws away whatever the tool
// has not read yet; a pulled cable still delivers the bytes already sent.
void Emulator::Impl::awaitDelivery()
{
    const Clock::time_point started = Clock::now();
    bool seenUnread = false;
    while (Clock::now() - started < DeliveryLimit) {
        // No unread bytes after some were seen means the tool has read them; before that, they may
        // still be on their way.
        if (terminal.unreadBytes() > 0)
            seenUnread = true;
        else if (seenUnread || Clock::now() - started >= DeliverySettle)
            return;
        if (!line.waitUntil(Clock::now() + DeliveryPoll))
            return;
    }
}

Emulator::Emulator(Options options) : impl_(std::make_unique<Impl>(options)) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header's users
// do not have.
Emulator::~Emulator() = default;

std::string Emulator::portPath() const
{
    return impl_->terminal.path();
}

std::vector<std::uint8_t> Emulator::contents() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->device.memory();
}

void Emulator::setContents(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.setMemory(bytes);
}

bool Emulator::loadContents(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // The whole file is read before setContents takes the lock, and a failed read leaves the chip
    // as it was.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return false;
    setContents(bytes);
    return true;
}

bool Emulator::saveContents(const std::string& file) const
{
    // Works on a copy, so the serving thread is not held up by the disk.
    const std::vector<std::uint8_t> bytes = contents();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, because the last buffered bytes may fail to be written only here.
    out.close();
    return !out.fail();
}

void Emulator::setFaults(const Faults& faults)
{
    std::lock_guard lock(impl_->mutex);
    impl_->faults = faults;
}

void Emulator::setChip(int family, std::uint32_t size, std::uint32_t pageSize)
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.setChip(family, size, pageSize);
}

void Emulator::setWriteProtected(bool on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.setWriteProtected(on);
}

void Emulator::setPageWriteTime(std::chrono::microseconds time)
{
    std::lock_guard lock(impl_->mutex);
    impl_->pageWriteTime = time;
}

Counters Emulator::counters() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->counters;
}

// Copies of the latest requests, oldest first, at most RequestsKept of them.
std::vector<std::vector<std::uint8_t>> Emulator::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return {impl_->recentRequests.begin(), impl_->recentRequests.end()};
}

bool Emulator::terminalClosed() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->closed;
}

} // namespace vetlis::emu
