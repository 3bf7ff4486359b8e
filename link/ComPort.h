#pragma once

#include <QObject>
#include <QString>
#ifdef Q_OS_WIN
#include "platform/SerialPort.h"
#else
#include <QSerialPort>
#endif

#include "LowLatency.h"
#include "ReceiveState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace vetlis::platform {
class StopRequest;
}

namespace vetlis {

class PortClaim;

// How a wait on the port ended.
enum class PortWait { BytesArrived, Stopped, TimedOut };

// The serial port the programmer hangs on: 115200 8N1, no flow control, DTR and
// RTS raised while open. Received bytes stay here until the receive accumulator
// takes them; BytesArrived tells it, on the owner's thread, how many are waiting.
// One implementation file per system: QSerialPort where Qt has it (ComPort.cpp),
// the tool's own Win32 port on Windows (ComPortWindows.cpp).
class ComPort : public QObject, public ByteSource {
    Q_OBJECT
public:
    explicit ComPort(QObject* parent = nullptr);
    ~ComPort() override;

    // Selects the port; with the port open it is reopened under the new name.
    // shownName is the name the person chose it by ("COM2"), for messages.
    void SetPortName(const QString& systemName, const QString& shownName = {});
    QString PortName() const { return portName_; }

    bool IsOpen() const;
    // Throws PortError, telling why, when the port cannot be opened or
    // another job of the tool has it (PortClaim); outside a job the port is
    // claimed for as long as it stands open.
    void Open();
    void Close();

    // A job (a command, a production run's programmer) has the port from here
    // to EndJob, open or not: claimed now, or by the claim given, which the
    // caller took at the job's start. Throws PortError as Open does. With
    // Keep::Open the port, once opened, stays open to the end: Close ends
    // the exchange (the bytes not taken are dropped, IsOpen says false) and
    // the next Open takes up the same opening, so the system's port and its
    // lock are never let go of between a write and its verify. A port that
    // goes away is closed all the same, and the claim still holds.
    enum class Keep { Claim, Open };
    void BeginJob(Keep keep, std::shared_ptr<const PortClaim> claim = {});
    void EndJob();

    // Queues bytes for sending and returns without waiting for them to leave.
    void QueueBytes(const std::uint8_t* data, std::uint16_t length);
    // Copies count waiting bytes, oldest first, and removes them; fewer only when
    // the port has gone away meanwhile.
    std::uint16_t TakeWaiting(std::uint8_t* destination, std::uint16_t count) override;
    // Discards every received byte not yet taken, here and in the system's queue.
    void DiscardReceived() override;
    // Tells the driver how many bytes are worth a wake-up: the port reports
    // bytes once that many are waiting, so a reply arriving in pieces costs one
    // wake-up rather than one per piece. Where the system has no such setting,
    // every byte is reported as before.
    void ExpectBytes(unsigned count);
    // Takes whatever bytes are waiting, however few (at a deadline).
    void TakeWaiting();
    // Sleeps on the port, outside any event loop, until bytes arrive (reported
    // through BytesArrived before it returns), stop is requested (none: only
    // the first two) or the time is up. A port found gone is closed.
    PortWait WaitForBytes(int milliseconds, const platform::StopRequest* stop);
    // Bytes waiting to be taken.
    qint64 Waiting() const;

    // The USB adapter's latency timer in ms as it stood after the last opening,
    // the low-latency flag applied; none when the port has no such timer.
    std::optional<int> LatencyTimer() const { return latencyTimer_; }

signals:
    void BytesArrived(std::uint16_t count);

private:
    // The system's port itself, one side per system.
    void OpenDevice();
    void CloseDevice();
    bool DeviceOpen() const;
    // The port has gone: closed at once, and the operation waiting on it ends
    // with no link.
    void Lost();
    // After the device has closed, whoever closed it: a claim of the
    // opening's own goes with it.
    void DeviceClosed();
#ifdef Q_OS_WIN
    // Reads into unread_, waiting up to milliseconds (0: only what is waiting).
    platform::SerialReadEnd ReadIntoUnread(int milliseconds, std::intptr_t wake);
    void ReportWaiting();

    platform::SerialPort port_;
#else
    void OnReadyRead();
    void OnError(QSerialPort::SerialPortError error);
    // Reads what the driver holds into unread_ and reports it; closes a port
    // that has gone.
    void ReadFromDriver();
    // Where the system has no wait of its own for the port and a stop request
    // together: short sleeps on the port, the request looked at in between.
    PortWait WaitInSlices(int milliseconds, const platform::StopRequest* stop);

    QSerialPort serial_;
#endif
    // Bytes read from the driver (past QSerialPort, where it is used) and not yet taken.
    std::array<std::uint8_t, RxBufferSize> unread_{};
    std::uint16_t unreadCount_ = 0;
    QString portName_;
    QString shownName_;
    // What the driver has been told to wait for; 0 until set after an open.
    unsigned expected_ = 0;
    LowLatency lowLatency_;
    std::optional<int> latencyTimer_;
    std::shared_ptr<const PortClaim> claim_;
    bool inJob_ = false;
    bool keepOpen_ = false;
    // Closed for the job, open for the system (Keep::Open).
    bool parked_ = false;
};

// A job's hold on its port, from its making to its end (ComPort::BeginJob).
class PortJob {
public:
    PortJob(ComPort& port, ComPort::Keep keep, std::shared_ptr<const PortClaim> claim = {}) : port_(port)
    {
        port_.BeginJob(keep, std::move(claim));
    }
    ~PortJob() { port_.EndJob(); }
    PortJob(const PortJob&) = delete;
    PortJob& operator=(const PortJob&) = delete;

private:
    ComPort& port_;
};

} // namespace vetlis
