#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vetlis {

class OperationUi;

// SIGINT, SIGTERM and SIGHUP while a command on one chip runs. The first one asks the
// running operation to stop at its next exchange with the chip, so the chip is
// deselected, the port closed and no half-saved file left; a second one, or one
// that comes while a question waits for its answer, ends the process at once.
// SIGPIPE is ignored: a closed stdout must not end a write before its verify.
// One instance at a time.
class InterruptSignals : public QObject {
public:
    InterruptSignals();
    ~InterruptSignals() override;
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // The operations run through ui from now on; nullptr once it is gone.
    void StopOnSignal(OperationUi* ui);
    // The first signal caught, 0 while none has come.
    int Caught() const;

    // While one lives nothing is under way on the chip or on disk, so a signal
    // ends the process at once instead of waiting for a boundary.
    class EndAtOnce {
    public:
        EndAtOnce();
        ~EndAtOnce();
        EndAtOnce(const EndAtOnce&) = delete;
        EndAtOnce& operator=(const EndAtOnce&) = delete;
    };

private:
    void OnWake();

    std::unique_ptr<QSocketNotifier> wake_;
    OperationUi* ui_ = nullptr;
};

} // namespace vetlis
