#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace vetlis {

class OperationUi;

// Ctrl-C, SIGTERM and SIGHUP (Ctrl-C, Ctrl-Break and a closed console on
// Windows) for as long as one lives, with the two meanings the commands need.
// The requests are told on the event loop's thread. One instance at a time.
class StopSignals : public QObject {
public:
    enum class Policy {
        // One operation on one chip: the first request stops it at its next
        // exchange, so the chip is deselected, the port closed and no
        // half-saved file left; a second ends the process at once.
        StopAtNextBlock,
        // A production line: the first request lets the chips in progress
        // finish, the second ends them at their next block; a third ends the
        // process at once.
        FinishInProgress,
    };

    explicit StopSignals(Policy policy);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // StopAtNextBlock: the operations run through ui from now on; nullptr once it is gone.
    void StopOnSignal(OperationUi* ui);

    // The first request's signal number, 0 while none has come.
    int Caught() const;
    int Requests() const;

    // While one lives nothing is under way on the chip or on disk, so a
    // request ends the process at once instead of waiting for a boundary.
    class EndAtOnce {
    public:
        EndAtOnce();
        ~EndAtOnce();
        EndAtOnce(const EndAtOnce&) = delete;
        EndAtOnce& operator=(const EndAtOnce&) = delete;
    };

private:
    void OnWake();

    std::unique_ptr<QObject> wake_;
    OperationUi* ui_ = nullptr;
};

// Watches the handle the platform wakes on each request.
std::unique_ptr<QObject> WatchStopWake(std::intptr_t handle, std::function<void()> woken);

} // namespace vetlis
