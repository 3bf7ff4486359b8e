#pragma once

#include "PtyClient.h"
#include "emulator/Emulator.h"

// An emulated programmer with the tool's end of its cable open.
struct Connection {
    explicit Connection(const vetlis::emu::Options& options = {})
        : emulator(options), tool(emulator.portPath())
    {
    }

    // Sends a request and takes up to `replyLength` bytes of the answer.
    QByteArray exchange(const QByteArray& request, int replyLength)
    {
        tool.send(request);
        return tool.receive(replyLength);
    }

    vetlis::emu::Emulator emulator;
    PtyClient tool;
};
