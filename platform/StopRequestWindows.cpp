#include "StopRequest.h"

#include <windows.h>

namespace vetlis::platform {

// A manual-reset event: once set it stays set, as the request does.
StopRequest::StopRequest()
{
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event != nullptr)
        wake_ = reinterpret_cast<std::intptr_t>(event);
}

StopRequest::~StopRequest()
{
    if (wake_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(wake_));
}

void StopRequest::Request() noexcept
{
    if (requested_.exchange(true, std::memory_order_acq_rel) || wake_ == -1)
        return;
    ::SetEvent(reinterpret_cast<HANDLE>(wake_));
}

} // namespace vetlis::platform
