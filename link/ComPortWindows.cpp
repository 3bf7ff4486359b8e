#include "ComPort.h"

#include "PortDiagnosis.h"

#include "platform/StopRequest.h"

#include <algorithm>
#include <cstring>

namespace vetlis {

namespace {

PortOpenDiagnosis DiagnosisOf(const platform::SerialOpenResult& result)
{
    switch (result.Problem) {
    case platform::SerialOpenProblem::Busy: return {PortProblem::Busy, std::nullopt, {}};
    case platform::SerialOpenProblem::NoPermission: return {PortProblem::NoPermission, std::nullopt, {}};
    case platform::SerialOpenProblem::NoDevice: return {PortProblem::NoDevice, std::nullopt, {}};
    case platform::SerialOpenProblem::None:
    case platform::SerialOpenProblem::Other: break;
    }
    return {PortProblem::Other, std::nullopt, QString::fromStdString(result.SystemReason)};
}

} // namespace

ComPort::ComPort(QObject* parent) : QObject(parent) {}

ComPort::~ComPort() = default;

void ComPort::SetPortName(const QString& systemName, const QString& shownName)
{
    shownName_ = shownName;
    if (systemName == portName_)
        return;
    portName_ = systemName;
    if (IsOpen()) {
        Close();
        Open();
    }
}

bool ComPort::DeviceOpen() const
{
    return port_.IsOpen();
}

void ComPort::OpenDevice()
{
    expected_ = 0;
    unreadCount_ = 0;
    const platform::SerialOpenResult opened = port_.Open(portName_.toStdWString());
    if (opened.Problem != platform::SerialOpenProblem::None)
        throw PortOpenError(shownName_, portName_, DiagnosisOf(opened));
    // A reply the programmer sent after the last operation gave up on it belongs
    // to no one now.
    DiscardReceived();
}

void ComPort::CloseDevice()
{
    unreadCount_ = 0;
    port_.Close();
}

void ComPort::QueueBytes(const std::uint8_t* data, std::uint16_t length)
{
    // The driver takes a request of a few dozen bytes at once; a port that
    // refuses them has gone and is closed by then.
    if (port_.IsOpen() && !port_.Write(data, length))
        Lost();
}

std::uint16_t ComPort::TakeWaiting(std::uint8_t* destination, std::uint16_t count)
{
    const auto taken = std::min<std::uint16_t>(count, unreadCount_);
    std::memcpy(destination, unread_.data(), taken);
    std::memmove(unread_.data(), unread_.data() + taken, unreadCount_ - taken);
    unreadCount_ = static_cast<std::uint16_t>(unreadCount_ - taken);
    return taken;
}

void ComPort::DiscardReceived()
{
    unreadCount_ = 0;
    port_.DiscardInput();
}

// A read asks for no more than the bytes still missing, so it ends the moment
// they are in rather than after the line has been quiet for a while.
void ComPort::ExpectBytes(unsigned count)
{
    expected_ = std::clamp(count, 1u, 255u);
}

void ComPort::TakeWaiting()
{
    if (!port_.IsOpen())
        return;
    expected_ = 1;
    ReadIntoUnread(0, -1);
    ReportWaiting();
}

PortWait ComPort::WaitForBytes(int milliseconds, const platform::StopRequest* stop)
{
    if (!port_.IsOpen())
        return PortWait::TimedOut;
    if (stop && stop->Requested())
        return PortWait::Stopped;
    // With no event to wake on, the request is looked at between short reads.
    const bool sliced = stop && stop->WakeHandle() == -1;
    constexpr int Slice = 10;
    for (int left = milliseconds;; left -= Slice) {
        const int wait = sliced ? std::clamp(left, 1, Slice) : milliseconds;
        switch (ReadIntoUnread(wait, stop ? stop->WakeHandle() : -1)) {
        case platform::SerialReadEnd::Bytes:
        case platform::SerialReadEnd::Gone: ReportWaiting(); return PortWait::BytesArrived;
        case platform::SerialReadEnd::Woken: return PortWait::Stopped;
        case platform::SerialReadEnd::TimedOut: break;
        }
        if (!sliced || left <= Slice)
            return PortWait::TimedOut;
        if (stop->Requested())
            return PortWait::Stopped;
    }
}

platform::SerialReadEnd ComPort::ReadIntoUnread(int milliseconds, std::intptr_t wake)
{
    // With no room left the bytes stay in the driver until these are taken.
    const std::size_t room = unread_.size() - unreadCount_;
    if (room == 0)
        return platform::SerialReadEnd::Bytes;
    const std::size_t wanted = std::min<std::size_t>(room, std::max(expected_, 1u));
    const platform::SerialReadResult read = port_.Read(unread_.data() + unreadCount_, wanted, milliseconds, wake);
    if (read.End == platform::SerialReadEnd::Gone)
        Lost();
    unreadCount_ = static_cast<std::uint16_t>(unreadCount_ + read.Count);
    return read.End;
}

void ComPort::ReportWaiting()
{
    if (unreadCount_ > 0)
        emit BytesArrived(unreadCount_);
}

qint64 ComPort::Waiting() const
{
    return unreadCount_;
}

void ComPort::Lost()
{
    unreadCount_ = 0;
    port_.Close();
    DeviceClosed();
}

} // namespace vetlis
