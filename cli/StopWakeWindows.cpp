/*
 * Turns the platform's wake handle into an event-loop callback by watching it as the handle of a
 * Windows event object.
 */
#include "StopSignals.h"

#include <QWinEventNotifier>

namespace vetlis {

std::unique_ptr<QObject> WatchStopWake(std::intptr_t handle, std::function<void()> woken)
{
    auto notifier = std::make_unique<QWinEventNotifier>(reinterpret_cast<Qt::HANDLE>(handle));
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, notifier.get(), std::move(woken));
    return notifier;
}

} // namespace vetlis
