#pragma once

#include "platform/StopRequest.h"

#include <QString>

#include <cstdint>

namespace vetlis {

enum class MessageType { Error, Information };

// What an operation stopped on request had done: addresses 0 .. Bytes-1 of the
// chip were written, compared or read. A read leaves the image and the file
// as they were.
struct Interruption {
    enum class Work { Write, Compare, ReadToFile, ReadContents };
    Work Done;
    std::uint32_t Bytes;
};

// How an operation speaks to the person: the window shows boxes and a progress
// bar, the command line prints, tests record.
class OperationUi {
public:
    virtual ~OperationUi() = default;
    virtual void ShowMessage(const QString& text, MessageType type) = 0;
    // The one question (overwrite); true only for an explicit Yes.
    virtual bool Ask(const QString& question) = 0;
    virtual void SetProgressRange(std::uint32_t maximum) = 0;
    virtual void SetProgress(std::uint32_t position) = 0;
    // Said instead of the closing message when the operation stopped on request.
    virtual void ShowInterrupted(const Interruption& done) = 0;
    // A compare found its first differing byte; shown as an error message
    // unless the listener keeps the address itself.
    virtual void ShowMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t received);

    // Asked for while an operation runs (Ctrl-C, the window closing), from any
    // thread. It cuts the wait for the programmer at once, and the operations
    // look at it before every exchange with the chip, so they stop between
    // blocks and still deselect the chip and close the port.
    void RequestStop() { stop_.Request(); }
    bool StopRequested() const { return stop_.Requested(); }
    platform::StopRequest& Stop() { return stop_; }
    const platform::StopRequest& Stop() const { return stop_; }

private:
    platform::StopRequest stop_;
};

} // namespace vetlis
