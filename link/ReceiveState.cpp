#include "ReceiveState.h"

namespace vetlis {

void AccumulateReceived(ReceiveState& rx, ByteSource& source, std::uint16_t Count)
{
    // A held reply is not disturbed; the bytes wait in the port until it is released.
    if (rx.ReplyDone)
        return;
    if (rx.RxCount + Count > rx.RxBuffer.size()) {
        source.FlushInBuffer();
        return;
    }
    rx.RxCount += source.GetBlock(rx.RxBuffer.data() + rx.RxCount, Count);
}

} // namespace vetlis
