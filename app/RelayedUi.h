#pragma once

#include "chip/OperationUi.h"

class QObject;

namespace vetlis {

// An operation's voice on the operation thread, relayed to the window's on the
// window's thread. Messages and the question wait there until the person has
// answered, as they would in the window; progress goes on its way, in order
// with them. The stop request is this object's own, made from the window.
class RelayedUi : public OperationUi {
public:
    // window: the window's voice; context: an object living on its thread.
    RelayedUi(OperationUi& window, QObject& context) : window_(window), context_(context) {}

    void ShowMessage(const QString& text, MessageType type) override;
    bool Ask(const QString& question) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgress(std::uint32_t position) override;
    void ShowInterrupted(const Interruption& done) override;
    void ShowMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t received) override;

private:
    OperationUi& window_;
    QObject& context_;
};

} // namespace vetlis
