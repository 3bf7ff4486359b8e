#pragma once

#include "PtyPair.h"

#include <QByteArray>
#include <QList>
#include <QSocketNotifier>
#include <QStringList>

// A programmer that answers the n-th request with the n-th reply of its script,
// whatever the request asks; an empty reply, or one past the end of the script,
// is never sent. It keeps every request frame it heard.
class ScriptedProgrammer {
public:
    explicit ScriptedProgrammer(QList<QByteArray> script);

    QString terminalPath() const { return pty_.terminalPath(); }
    const QList<QByteArray>& requests() const { return requests_; }
    // The requests in short: the command in hex, and for a select its family
    // code ("10:01 21 10:00").
    QString requestSummary() const;

    // A whole frame: start byte, payload, CRC low and high.
    static QByteArray Frame(const QByteArray& payload);

private:
    void onReadable();

    PtyPair pty_;
    QSocketNotifier notifier_;
    QList<QByteArray> script_;
    QList<QByteArray> requests_;
    QByteArray heard_;
};
