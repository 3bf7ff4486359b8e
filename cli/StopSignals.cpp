#include "StopSignals.h"

#include "platform/StopRequests.h"

#include "chip/OperationUi.h"

namespace vetlis {

namespace {

// The request that ends the process at once under each policy.
int RequestLimit(StopSignals::Policy policy)
{
    return policy == StopSignals::Policy::StopAtNextBlock ? 2 : 3;
}

} // namespace

StopSignals::StopSignals(Policy policy)
{
    const std::intptr_t handle = platform::CatchStopRequests(RequestLimit(policy));
    if (handle != -1)
        wake_ = WatchStopWake(handle, [this] { OnWake(); });
}

StopSignals::~StopSignals()
{
    wake_.reset();
    platform::ReleaseStopRequests();
}

void StopSignals::StopOnSignal(OperationUi* ui)
{
    ui_ = ui;
    // The stop request is made by the handler itself: the link waits on the
    // port and that request, and turns no event loop.
    platform::StopOnRequest(ui_ ? &ui_->Stop() : nullptr);
    if (ui_ && Caught() != 0)
        ui_->RequestStop();
}

int StopSignals::Caught() const
{
    return platform::FirstStopSignal();
}

int StopSignals::Requests() const
{
    return platform::StopRequestCount();
}

void StopSignals::OnWake()
{
    platform::ClearStopWake();
    if (ui_)
        ui_->RequestStop();
}

StopSignals::EndAtOnce::EndAtOnce()
{
    platform::EndAtOnce(true);
}

StopSignals::EndAtOnce::~EndAtOnce()
{
    platform::EndAtOnce(false);
}

} // namespace vetlis
