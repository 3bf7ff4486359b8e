/*
 * Turns the platform's wake handle into an event-loop callback by watching it as a file descriptor
 * that becomes readable.
 */
#include "StopSignals.h"

#include <QSocketNotifier>

namespace vetlis {

std::unique_ptr<QObject> WatchStopWake(std::intptr_t handle, std::function<void()> woken)
{
    auto notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(handle), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), std::move(woken));
    return notifier;
}

} // namespace vetlis
