#pragma once

#include "PtyPair.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

// A programmer that answers the n-th request with the n-th reply of its script,
// whatever the request asks; an empty reply, or one past the end of the script,
// is never sent. It keeps every request frame it heard. It answers from a
// thread of its own, as a programmer on the line does while the tool waits.
class ScriptedProgrammer {
public:
    explicit ScriptedProgrammer(QList<QByteArray> script);
    ~ScriptedProgrammer();
    ScriptedProgrammer(const ScriptedProgrammer&) = delete;
    ScriptedProgrammer& operator=(const ScriptedProgrammer&) = delete;

    QString terminalPath() const { return pty_.terminalPath(); }
    QList<QByteArray> requests() const;
    // The requests in short: the command in hex, and for a select its family
    // code ("10:01 21 10:00").
    QString requestSummary() const;

    // A whole frame: start byte, payload, CRC low and high.
    static QByteArray Frame(const QByteArray& payload);

private:
    void Serve();
    void OnReadable();

    PtyPair pty_;
    QList<QByteArray> script_;
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    QByteArray heard_;
    std::atomic<bool> stopping_{false};
    std::thread server_;
};
