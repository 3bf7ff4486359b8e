#include "ProgrammerLink.h"

#include "Crc16.h"
#include "Protocol.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace vetlis {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps in the event loop until an event arrives or the deadline passes. The
// timer only wakes the loop; bytes, input and repaints are handled as they come.
void WaitForEventsUntil(QTimer& wake, Clock::time_point deadline)
{
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // One millisecond past the deadline, so the strict comparison has passed when it fires.
    wake.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(remaining.count(), 0)) + 1);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace

ProgrammerLink::ProgrammerLink(ComPort& port) : port_(port)
{
    QObject::connect(&port_, &ComPort::TriggerAvail, &port_,
                     [this](std::uint16_t count) { ApdComPort1TriggerAvail(count); });
}

ProgrammerLink::~ProgrammerLink()
{
    QObject::disconnect(&port_, &ComPort::TriggerAvail, &port_, nullptr);
}

void ProgrammerLink::ApdComPort1TriggerAvail(std::uint16_t Count)
{
    if (draining_) {
        port_.FlushInBuffer();
        lastDrained_ = Clock::now();
        return;
    }
    AccumulateReceived(rx_, port_, Count);
}

void ProgrammerLink::ResetReceiver()
{
    rx_.RxCount = 0;
    rx_.ReplyDone = false;
}

void ProgrammerLink::SendFrame(unsigned L)
{
    TxBuffer[0] = protocol::FrameStart;
    const std::uint32_t crc = Crc16(TxBuffer.data(), L);
    TxBuffer[L] = static_cast<std::uint8_t>(crc & 0xFF);
    TxBuffer[L + 1] = static_cast<std::uint8_t>(crc >> 8);
    port_.PutBlock(TxBuffer.data(), static_cast<std::uint16_t>(L + 2));
}

bool ProgrammerLink::WaitReply(unsigned N, unsigned T)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(100 * T);
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        if (rx_.RxCount >= N + 2)
            break;
        if (Clock::now() > deadline)
            break;
        WaitForEventsUntil(wake, deadline);
    }
    return JudgeReply(rx_, N);
}

bool ProgrammerLink::CheckStatusReply()
{
    return JudgeStatusReply(rx_);
}

void ProgrammerLink::DiscardPending()
{
    port_.FlushInBuffer();
    ResetReceiver();
}

void ProgrammerLink::DrainLine(std::chrono::milliseconds quiet)
{
    // A babbling line must not hold the operation forever.
    const auto giveUp = Clock::now() + 8 * quiet;
    draining_ = true;
    port_.FlushInBuffer();
    lastDrained_ = Clock::now();
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (port_.isOpen()) {
        const auto quietUntil = lastDrained_ + quiet;
        const auto now = Clock::now();
        if (now > quietUntil || now > giveUp)
            break;
        WaitForEventsUntil(wake, std::min(quietUntil, giveUp));
    }
    draining_ = false;
    DiscardPending();
}

void ProgrammerLink::EnsureOpen()
{
    if (!port_.isOpen())
        port_.open();
}

} // namespace vetlis
