#include "ComPort.h"

#include "PortClaim.h"

#include <utility>

// What a job's hold on the port makes of opening and closing it, the same on
// every system; the device itself is the system's own file's business.
namespace vetlis {

bool ComPort::IsOpen() const
{
    return DeviceOpen() && !parked_;
}

void ComPort::Open()
{
    if (DeviceOpen()) {
        if (std::exchange(parked_, false))
            // What came while the job had the port closed answers nothing now.
            DiscardReceived();
        return;
    }
    if (!claim_)
        claim_ = std::make_shared<const PortClaim>(portName_, shownName_);
    try {
        OpenDevice();
    } catch (...) {
        DeviceClosed();
        throw;
    }
}

void ComPort::Close()
{
    if (keepOpen_ && DeviceOpen()) {
        parked_ = true;
        DiscardReceived();
        return;
    }
    CloseDevice();
    DeviceClosed();
}

void ComPort::DeviceClosed()
{
    parked_ = false;
    if (!inJob_)
        claim_.reset();
}

void ComPort::BeginJob(Keep keep, std::shared_ptr<const PortClaim> claim)
{
    if (claim)
        claim_ = std::move(claim);
    else if (!claim_)
        claim_ = std::make_shared<const PortClaim>(portName_, shownName_);
    inJob_ = true;
    keepOpen_ = keep == Keep::Open;
}

void ComPort::EndJob()
{
    inJob_ = false;
    keepOpen_ = false;
    if (parked_ || !DeviceOpen()) {
        CloseDevice();
        DeviceClosed();
    }
}

} // namespace vetlis
