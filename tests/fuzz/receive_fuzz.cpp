// Random byte streams, arriving in random pieces, through the receive
// accumulator and the reply judgement, interleaved the way a stop-and-wait
// exchange uses them.

#include "protocol/Crc16.h"
#include "link/ReceiveState.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

namespace {

class Stream : public vetlis::ByteSource {
public:
    std::uint16_t TakeWaiting(std::uint8_t* destination, std::uint16_t count) override
    {
        if (count > waiting.size())
            std::abort(); // the accumulator must never take more than is waiting
        for (std::uint16_t i = 0; i < count; ++i) {
            destination[i] = waiting.front();
            waiting.pop_front();
        }
        return count;
    }
    void DiscardReceived() override { waiting.clear(); }
    std::deque<std::uint8_t> waiting;
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vetlis::ReceiveState rx;
    Stream port;
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

    while (at < size) {
        const std::uint8_t step = next();
        switch (step % 5) {
        case 0:
        case 1: { // a piece of the line arrives and is announced
            const std::size_t length = std::min<std::size_t>(next() + 1u, size - std::min(at, size));
            port.waiting.insert(port.waiting.end(), data + at, data + at + length);
            at += length;
            const std::uint32_t before = rx.RxCount;
            const auto count = static_cast<std::uint16_t>(port.waiting.size());
            vetlis::AccumulateReceived(rx, port, count);
            Check(rx.RxCount <= rx.RxBuffer.size());
            Check(rx.RxCount == before || rx.RxCount == before + count);
            break;
        }
        case 2: { // the wait judges a reply of some length
            const unsigned n = 2u + next() % 40u;
            const std::uint32_t gathered = rx.RxCount;
            if (vetlis::JudgeReply(rx, n)) {
                Check(gathered >= n + 2 && rx.ReplyDone && rx.RxBuffer[0] == 0x3C);
                const std::uint32_t crc = vetlis::Crc16(rx.RxBuffer.data(), n);
                Check(rx.RxBuffer[n] == (crc & 0xFF) && rx.RxBuffer[n + 1] == (crc >> 8));
            } else {
                Check(rx.RxCount == 0 && rx.LastFailedCount == gathered);
                Check(std::equal(rx.LastFailedHead.begin(), rx.LastFailedHead.end(), rx.RxBuffer.begin()));
            }
            break;
        }
        case 3: { // the status check after a failed data wait
            const std::uint8_t command = next();
            if (vetlis::NoChipReplied(rx, command)) {
                const auto& head = rx.LastFailedHead;
                const std::uint32_t crc = vetlis::Crc16(head.data(), 3);
                Check(rx.LastFailedCount >= 5 && head[0] == 0x3C && head[1] == command && head[2] == 1);
                Check(head[3] == (crc & 0xFF) && head[4] == (crc >> 8));
            }
            break;
        }
        default: // the caller releases a held reply
            rx.RxCount = 0;
            rx.ReplyDone = false;
            break;
        }
    }
    return 0;
}
