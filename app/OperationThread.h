#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

namespace vetlis {

class ComPort;

// The thread the main window's operations run on. It owns the serial port for
// as long as it lives, so the port is only ever used there; an operation waits
// on it blocking while the window's event loop goes on, and its end comes back
// to the window as a signal.
class OperationThread : public QObject {
    Q_OBJECT
public:
    explicit OperationThread(ComPort& port);
    // The port goes back to the thread that made this object.
    ~OperationThread() override;
    OperationThread(const OperationThread&) = delete;
    OperationThread& operator=(const OperationThread&) = delete;

    // Runs job on the thread. An error it throws ends it and is told in Finished.
    void Start(std::function<void()> job);

signals:
    // On this object's thread, once the job has ended: error is the text of
    // the error that ended it, empty when none did.
    void Finished(const QString& error);

private:
    QThread thread_;
    // Lives on the thread: the jobs are queued to it.
    QObject worker_;
    ComPort& port_;
};

} // namespace vetlis
