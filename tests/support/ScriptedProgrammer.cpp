/*
 * A thread polls the master side of the pty, gathers the bytes it reads and cuts them into
 * requests by length alone, without checking start byte or CRC. Each complete request is stored
 * and then answered by its position in the script. The mutex guards the stored requests, which
 * tests read from their own thread.
 */
#include "ScriptedProgrammer.h"

#include "protocol/Crc16.h"
#include "protocol/FrameFormat.h"

#include <poll.h>
#include <unistd.h>

namespace {

// The length of a request on the wire from its first bytes; 0 while unknown.
qsizetype RequestLength(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return 0;
    const auto command = static_cast<std::uint8_t>(bytes[1]);
    if (command == vetlis::protocol::CmdIdentify || command == vetlis::protocol::CmdDisconnect)
        return 4;
    if (command == vetlis::protocol::CmdSelectChip)
        return 6;
    if ((command & 0x0F) == 0)
        return 8;
    // The sixth byte counts the data that follows: 16 there makes a request of 24 bytes.
    return bytes.size() < 6 ? 0 : 8 + static_cast<std::uint8_t>(bytes[5]);
}

} // namespace

// The thread starts last, since server_ is declared after all the members it uses.
ScriptedProgrammer::ScriptedProgrammer(QList<QByteArray> script)
    : script_(std::move(script)), server_([this] { Serve(); })
{
}

ScriptedProgrammer::~ScriptedProgrammer()
{
    stopping_ = true;
    // The join waits at most about one 20 ms poll timeout when the line is quiet.
    server_.join();
}

QList<QByteArray> ScriptedProgrammer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedProgrammer::Serve()
{
    while (!stopping_) {
        pollfd master{pty_.masterFd(), POLLIN, 0};
        if (::poll(&master, 1, 20) > 0 && (master.revents & POLLIN) != 0)
            OnReadable();
    }
}

void ScriptedProgrammer::OnReadable()
{
    char buffer[512];
    const ssize_t n = ::read(pty_.masterFd(), buffer, sizeof buffer);
    if (n <= 0)
        return;
    const std::lock_guard lock(mutex_);
    heard_.append(buffer, n);
    // One read may bring part of a request or several; an incomplete tail stays in heard_ for the
    // next read.
    for (qsizetype length = RequestLength(heard_); length > 0 && heard_.size() >= length;
         length = RequestLength(heard_)) {
        const qsizetype index = requests_.size();
        requests_.append(heard_.left(length));
        heard_.remove(0, length);
        if (index < script_.size() && !script_[index].isEmpty())
            pty_.write(script_[index]);
    }
}

QString ScriptedProgrammer::requestSummary() const
{
    QStringList parts;
    for (const QByteArray& request : requests()) {
        QString part = QString::asprintf("%02x", unsigned(std::uint8_t(request[1])));
        if (std::uint8_t(request[1]) == vetlis::protocol::CmdSelectChip)
            part += QString::asprintf(":%02x", unsigned(std::uint8_t(request[2])));
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

QByteArray ScriptedProgrammer::Frame(const QByteArray& payload)
{
    QByteArray frame = QByteArray(1, char(vetlis::protocol::FrameStart)) + payload;
    // The CRC also covers the start byte; 0x1234 is sent as 34 12.
    const std::uint32_t crc = vetlis::Crc16(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                            static_cast<std::size_t>(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}
