#pragma once

#include "chip/OperationUi.h"

#include <QElapsedTimer>

namespace vetlis {

// The operations' voice on a terminal: results to stdout, failures to stderr, a
// progress line on stderr only when stderr is a terminal, and the overwrite
// question answered on the terminal (declined when there is none to ask).
class TerminalUi : public OperationUi {
public:
    explicit TerminalUi(bool assumeYes);
    ~TerminalUi() override;

    // The label the progress line starts with: "writing", "verifying".
    void SetPhase(const QString& label);
    // While held, results ("OK!") are not printed: a phase that another follows
    // leaves the one result to the last.
    void HoldSuccess(bool hold);

    void ShowMessage(const QString& text, MessageType type) override;
    bool Ask(const QString& question) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgress(std::uint32_t position) override;
    // "interrupted: bytes 0..N of the chip written", "interrupted: file unchanged", ...
    void ShowInterrupted(const Interruption& done) override;

private:
    void ClearProgressLine();

    bool assumeYes_;
    bool showProgress_;
    bool progressShown_ = false;
    bool holdSuccess_ = false;
    QString phase_;
    std::uint32_t maximum_ = 0;
    QElapsedTimer clock_;
    qint64 lastDrawn_ = -1;
};

} // namespace vetlis
