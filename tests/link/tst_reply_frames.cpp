// The programmer's replies as frames: the front of a byte stream read frame
// by frame while the line is brought back in step, and the judgement of the
// receive area.

#include "link/ReceiveState.h"
#include "link/ReplyScanner.h"
#include "protocol/FrameFormat.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

using namespace vetlis;
using Kind = ScannedReply::Kind;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A frame with the start byte, length - 1 payload bytes taken from seed and the CRC.
Bytes Frame(unsigned length, std::uint8_t seed)
{
    // The length counts the start byte and the payload but not the CRC, so the two extra bytes
    // hold the CRC: a status reply of length 3 takes 5 bytes.
    Bytes frame(length + 2);
    // Byte 0 is left for SealFrame to fill. Seed 5 and length 3 give payload bytes 12 and 19; the
    // cast keeps the low eight bits of larger sums.
    for (unsigned i = 1; i < length; ++i)
        frame[i] = static_cast<std::uint8_t>(seed + 7 * i);
    protocol::SealFrame(frame, length);
    return frame;
}

// Takes the first stream by value, so frames such as data can be joined in one row and used
// unchanged in another.
Bytes Joined(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class QueuedBytes : public ByteSource {
public:
    explicit QueuedBytes(Bytes bytes) : queue(std::move(bytes)) {}
    std::uint16_t TakeWaiting(std::uint8_t* destination, std::uint16_t count) override
    {
        // Clamped to what is queued, so the copy and the erase stay inside the vector even if more
        // is asked for.
        const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(count, queue.size()));
        std::copy_n(queue.begin(), n, destination);
        queue.erase(queue.begin(), queue.begin() + n);
        return n;
    }
    void DiscardReceived() override { queue.clear(); }
    Bytes queue;
};

// Puts the bytes straight into the receive area without AccumulateReceived. Nothing is
// bounds-checked here, so callers must pass no more than the area's 512 bytes.
ReceiveState Gathered(const Bytes& bytes)
{
    ReceiveState rx;
    std::copy(bytes.begin(), bytes.end(), rx.RxBuffer.begin());
    rx.RxCount = static_cast<std::uint32_t>(bytes.size());
    return rx;
}

} // namespace

TEST_CASE("the front of the stream is judged frame by frame")
{
    using namespace protocol;
    const Bytes data = Frame(DataReplyLength, 1);
    const Bytes identify = Frame(IdentifyReplyLength, 2);
    const Bytes status = Frame(StatusReplyLength, 3);
    // Start byte, echoed command and two CRC bytes; SealFrame replaces the zeros.
    Bytes select{0, CmdSelectChip, 0, 0};
    SealFrame(select, SelectReplyLength);
    // A disconnect reply is as long; only the echoed command tells them apart.
    Bytes disconnect{0, CmdDisconnect, 0, 0};
    SealFrame(disconnect, DisconnectReplyLength);
    Bytes corrupt = data;
    // Changed after sealing, inside the payload: start byte and length still fit a data reply, but
    // the CRC no longer matches.
    corrupt[20] ^= 0x01;

    struct Row {
        std::string_view what;
        Bytes bytes;
        bool quiet;
        Kind kind;
        std::size_t length;
    };
    // A valid short frame could also be the head of a 37-byte data reply, so it is accepted only
    // once the line is quiet or 37 bytes are there to rule that out. The 5-byte status reply with
    // 32 bytes behind it reaches exactly 37. NeedMore goes with length 0, as nothing may be
    // dropped yet.
    const Row rows[] = {
        {"nothing", {}, true, Kind::NeedMore, 0},
        {"no start byte", {0x00, 0x3C}, false, Kind::Skip, 1},
        {"a data reply", data, false, Kind::Stale, 37},
        {"a data reply with more behind", Joined(data, select), false, Kind::Stale, 37},
        {"an identify reply still arriving", identify, false, Kind::NeedMore, 0},
        {"an identify reply, line quiet", identify, true, Kind::Stale, 10},
        {"a status reply, line quiet", status, true, Kind::Stale, 5},
        {"a status reply with enough behind to rule out the rest",
         Joined(status, Bytes(32, 0x55)), false, Kind::Stale, 5},
        {"a select reply still arriving", select, false, Kind::NeedMore, 0},
        {"a select reply, line quiet", select, true, Kind::SelectReply, 4},
        {"a disconnect reply, line quiet", disconnect, true, Kind::Stale, 4},
        // Its inner bytes are never read as frames: the corrupt reply goes one byte at a time.
        {"a corrupt data reply", corrupt, true, Kind::Skip, 1},
        {"a start byte alone, line quiet", {0x3C}, true, Kind::Skip, 1},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        const ScannedReply scanned = ScanReply(row.bytes, row.quiet);
        CHECK(scanned.What == row.kind);
        CHECK(scanned.Length == row.length);
    }
}

TEST_CASE("a stream of stale replies is dropped whole, each as one piece")
{
    using namespace protocol;
    // The data reply's payload holds what looks like a start byte everywhere.
    Bytes data(DataReplyLength + 2, FrameStart);
    // Sealed after the fill, so the CRC covers the repeated start bytes and overwrites the last
    // two.
    SealFrame(data, DataReplyLength);
    Bytes select{0, CmdSelectChip, 0, 0};
    SealFrame(select, SelectReplyLength);
    const Bytes stream = Joined(Joined(data, Frame(StatusReplyLength, 9)), select);

    std::vector<std::size_t> pieces;
    std::span<const std::uint8_t> rest(stream);
    while (!rest.empty()) {
        const ScannedReply scanned = ScanReply(rest, true);
        // A zero length would leave rest unchanged and the loop would never end, so the test stops
        // here instead.
        REQUIRE(scanned.Length > 0);
        pieces.push_back(scanned.Length);
        rest = rest.subspan(scanned.Length);
    }
    // The 46 bytes must split at the frame borders; a scanner that lost step inside the data reply
    // would give other pieces.
    CHECK(pieces == std::vector<std::size_t>{37, 5, 4});
}

TEST_CASE("a valid reply is held, anything else empties the area")
{
    const Bytes status = Frame(protocol::StatusReplyLength, 5);

    ReceiveState held = Gathered(status);
    // Asked before JudgeReply, which changes the state: it sets ReplyDone on success and empties
    // the area on failure.
    CHECK(ReplyIsValid(held, protocol::StatusReplyLength));
    CHECK(JudgeReply(held, protocol::StatusReplyLength));
    CHECK(held.ReplyDone);
    CHECK(held.RxCount == 5);

    // Goes through the start byte, both payload bytes and both CRC bytes, with a fresh state each
    // time. LastFailedCount must still tell how many bytes had come after RxCount is back at 0.
    for (std::size_t corrupted = 0; corrupted < status.size(); ++corrupted) {
        CAPTURE(corrupted);
        Bytes bytes = status;
        bytes[corrupted] ^= 0x80;
        ReceiveState rx = Gathered(bytes);
        CHECK_FALSE(JudgeReply(rx, protocol::StatusReplyLength));
        CHECK_FALSE(rx.ReplyDone);
        CHECK(rx.RxCount == 0);
        CHECK(rx.LastFailedCount == 5);
    }

    // With one CRC byte missing the reply fails as well, and the count kept is the 4 bytes
    // received, not the 5 awaited.
    ReceiveState shortOfOne = Gathered(Bytes(status.begin(), status.end() - 1));
    CHECK_FALSE(JudgeReply(shortOfOne, protocol::StatusReplyLength));
    CHECK(shortOfOne.LastFailedCount == 4);
}

TEST_CASE("the receive area takes what fits and drops what does not")
{
    ReceiveState rx;
    QueuedBytes source(Bytes(500, 0x11));
    AccumulateReceived(rx, source, 500);
    CHECK(rx.RxCount == 500);

    // Past the area's 512 bytes everything waiting is thrown away, nothing taken.
    source.queue = Bytes(13, 0x22);
    AccumulateReceived(rx, source, 13);
    CHECK(rx.RxCount == 500);
    CHECK(source.queue.empty());

    // The refused 13 bytes would have made 513. These 12 fill the area exactly, from index 500 to
    // 511, which also shows that the refusal left the count usable.
    source.queue = Bytes(12, 0x33);
    AccumulateReceived(rx, source, 12);
    CHECK(rx.RxCount == 512);
    CHECK(rx.RxBuffer[511] == 0x33);

    // A held reply takes nothing; the bytes stay waiting.
    ReceiveState holding;
    holding.ReplyDone = true;
    QueuedBytes waiting(Bytes(5, 0x44));
    AccumulateReceived(holding, waiting, 5);
    CHECK(holding.RxCount == 0);
    CHECK(waiting.queue.size() == 5);
}
