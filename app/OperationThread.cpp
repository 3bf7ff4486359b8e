/*
 * Runs jobs one after another on a private thread by queueing them to a worker object that lives
 * there beside the serial port.
 */
#include "OperationThread.h"

#include "link/ComPort.h"

#include <exception>

namespace vetlis {

OperationThread::OperationThread(ComPort& port) : port_(port)
{
    thread_.setObjectName(QStringLiteral("operations"));
    worker_.moveToThread(&thread_);
    port_.moveToThread(&thread_);
    thread_.start();
}

OperationThread::~OperationThread()
{
    QThread* home = thread();
    // Only the thread an object lives on may hand it on.
    QMetaObject::invokeMethod(
        &worker_,
        [this, home] {
            port_.moveToThread(home);
            worker_.moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    // The blocking call above was queued behind the jobs already started, so they have all ended
    // before the loop is told to quit.
    thread_.quit();
    thread_.wait();
}

void OperationThread::Start(std::function<void()> job)
{
    QMetaObject::invokeMethod(&worker_, [this, job = std::move(job)] {
        QString error;
        try {
            job();
        } catch (const std::exception& caught) {
            error = QString::fromUtf8(caught.what());
        }
        // Emitted from the worker's thread; an automatic connection queues it to the receiver's.
        emit Finished(error);
    });
}

} // namespace vetlis
