#pragma once

#include <QByteArray>

#include <chrono>
#include <string>
#include <vector>

// The tool's end of the cable in tests: the emulator's terminal opened with
// plain POSIX calls in raw mode, as a serial port would be.
class PtyClient {
public:
    using Clock = std::chrono::steady_clock;

    struct Piece {
        QByteArray Bytes;
        Clock::time_point At;
    };

    explicit PtyClient(const std::string& path);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void close();
    // False when the terminal refuses the bytes (the cable is gone).
    bool send(const QByteArray& bytes);
    // Reads until `count` bytes have arrived or the time is up.
    QByteArray receive(int count, std::chrono::milliseconds timeout = std::chrono::seconds(2));
    // The same, each read as it arrived.
    std::vector<Piece> receivePieces(int count, std::chrono::milliseconds timeout = std::chrono::seconds(2));
    // Everything that arrives until the line has been quiet for `quiet`.
    QByteArray receiveUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(200));
    // True when the other end goes away within the time.
    bool hangsUp(std::chrono::milliseconds timeout = std::chrono::seconds(2));

private:
    int fd_ = -1;
};
