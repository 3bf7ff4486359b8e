#include "ComPort.h"

#include "PortDiagnosis.h"
#include "SerialDriver.h"

#include "platform/StopRequest.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace vetlis {

static_assert(std::is_same_v<SerialHandle, decltype(std::declval<const QSerialPort&>().handle())>);

// The serial port is a child, so it moves along to the thread that is to own the port.
ComPort::ComPort(QObject* parent) : QObject(parent), serial_(this)
{
    connect(&serial_, &QSerialPort::readyRead, this, &ComPort::OnReadyRead);
    connect(&serial_, &QSerialPort::errorOccurred, this, &ComPort::OnError);
}

ComPort::~ComPort()
{
    lowLatency_.Release();
}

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
    return serial_.isOpen();
}

void ComPort::OpenDevice()
{
    expected_ = 0;
    serial_.setPortName(portName_);
    serial_.setBaudRate(115200);
    serial_.setDataBits(QSerialPort::Data8);
    serial_.setParity(QSerialPort::NoParity);
    serial_.setStopBits(QSerialPort::OneStop);
    serial_.setFlowControl(QSerialPort::NoFlowControl);
    const bool opened = serial_.open(QIODevice::ReadWrite)
        || (serial_.error() == QSerialPort::PermissionError && RemoveAbandonedLock(PortDevicePath(portName_))
            && serial_.open(QIODevice::ReadWrite));
    if (!opened)
        throw PortOpenError(shownName_, portName_, DiagnosePortOpen(PortDevicePath(portName_), serial_.errorString()));
    // Pseudo-terminals and some adapters have no modem lines; the programmer
    // does not need them to answer, so a refusal is no failure.
    serial_.setDataTerminalReady(true);
    serial_.setRequestToSend(true);
    serial_.clearError();
    lowLatency_.Engage(serial_.handle());
    latencyTimer_ = AdapterLatencyTimer(portName_);
    // A reply the programmer sent after the last operation gave up on it belongs
    // to no one now.
    DiscardReceived();
}

void ComPort::CloseDevice()
{
    unreadCount_ = 0;
    lowLatency_.Release();
    if (serial_.isOpen())
        serial_.close();
}

void ComPort::QueueBytes(const std::uint8_t* data, std::uint16_t length)
{
    if (!serial_.isOpen())
        return;
    // With nothing queued, a request of a few dozen bytes goes straight to the
    // driver: queuing it would arm a write notifier for bytes that leave at once.
    if (serial_.bytesToWrite() == 0) {
        const auto done = static_cast<std::uint16_t>(WriteAtOnce(serial_.handle(), data, length));
        if (done == length)
            return;
        // A full output queue, an error, or no such call: the rest goes the
        // queued way, which reports an error as the port's own.
        data += done;
        length -= done;
    }
    serial_.write(reinterpret_cast<const char*>(data), length);
    // Hand the bytes to the driver now rather than on the next event-loop turn.
    serial_.flush();
}

// Oldest first: what QSerialPort read on its own came before what was read past it.
std::uint16_t ComPort::TakeWaiting(std::uint8_t* destination, std::uint16_t count)
{
    if (!serial_.isOpen())
        return 0;
    const auto taken = static_cast<std::uint16_t>(
        std::max<qint64>(serial_.read(reinterpret_cast<char*>(destination), count), 0));
    const auto fromUnread = std::min<std::uint16_t>(static_cast<std::uint16_t>(count - taken), unreadCount_);
    std::memcpy(destination + taken, unread_.data(), fromUnread);
    std::memmove(unread_.data(), unread_.data() + fromUnread, unreadCount_ - fromUnread);
    unreadCount_ = static_cast<std::uint16_t>(unreadCount_ - fromUnread);
    return static_cast<std::uint16_t>(taken + fromUnread);
}

void ComPort::DiscardReceived()
{
    unreadCount_ = 0;
    if (!serial_.isOpen())
        return;
    serial_.clear(QSerialPort::Input);
    // A vanished device reports itself during the flush, and is closed by then.
    if (serial_.isOpen())
        serial_.readAll();
}

void ComPort::ExpectBytes(unsigned count)
{
    const unsigned wanted = std::clamp(count, 1u, 255u);
    if (!serial_.isOpen() || wanted == expected_)
        return;
    if (SetReadMinimum(serial_.handle(), wanted))
        expected_ = wanted;
}

void ComPort::TakeWaiting()
{
    if (!serial_.isOpen())
        return;
    ExpectBytes(1);
    if (WaitReadable(serial_.handle(), -1, 0) == Readiness::Unsupported)
        serial_.waitForReadyRead(0);
    else
        ReadFromDriver();
}

PortWait ComPort::WaitForBytes(int milliseconds, const platform::StopRequest* stop)
{
    if (!serial_.isOpen())
        return PortWait::TimedOut;
    if (stop && stop->Requested())
        return PortWait::Stopped;
    switch (WaitReadable(serial_.handle(), stop ? stop->WakeHandle() : -1, milliseconds)) {
    case Readiness::Bytes: ReadFromDriver(); return PortWait::BytesArrived;
    case Readiness::Woken: return PortWait::Stopped;
    case Readiness::TimedOut: return PortWait::TimedOut;
    case Readiness::Unsupported: break;
    }
    return WaitInSlices(milliseconds, stop);
}

PortWait ComPort::WaitInSlices(int milliseconds, const platform::StopRequest* stop)
{
    constexpr int Slice = 10;
    for (int left = milliseconds; serial_.isOpen(); left -= Slice) {
        if (stop && stop->Requested())
            return PortWait::Stopped;
        if (serial_.waitForReadyRead(std::min(left, Slice)))
            return PortWait::BytesArrived;
        if (left <= Slice)
            break;
    }
    return PortWait::TimedOut;
}

void ComPort::ReadFromDriver()
{
    // With no room left the bytes stay in the driver until these are taken.
    const std::ptrdiff_t got = unreadCount_ == unread_.size() ? 0 :
        ReadAtOnce(serial_.handle(), unread_.data() + unreadCount_, unread_.size() - unreadCount_);
    if (got < 0) {
        Lost();
        return;
    }
    unreadCount_ = static_cast<std::uint16_t>(unreadCount_ + got);
    if (const qint64 waiting = Waiting(); waiting > 0)
        emit BytesArrived(static_cast<std::uint16_t>(std::min<qint64>(waiting, std::numeric_limits<std::uint16_t>::max())));
}

qint64 ComPort::Waiting() const
{
    return serial_.bytesAvailable() + unreadCount_;
}

void ComPort::OnReadyRead()
{
    const qint64 available = serial_.bytesAvailable();
    if (available <= 0)
        return;
    emit BytesArrived(static_cast<std::uint16_t>(
        std::min<qint64>(available, std::numeric_limits<std::uint16_t>::max())));
}

void ComPort::OnError(QSerialPort::SerialPortError error)
{
    // A vanished device keeps signalling hang-up, and a terminal whose other end
    // is gone reads as end of file: either way the port is closed at once, and
    // the operation waiting on it ends with no link.
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && serial_.isOpen())
        Lost();
}

void ComPort::Lost()
{
    unreadCount_ = 0;
    lowLatency_.Forget();
    serial_.close();
    DeviceClosed();
}

} // namespace vetlis
