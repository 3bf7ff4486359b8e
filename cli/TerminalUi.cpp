#include "TerminalUi.h"

#include "Print.h"
#include "ProgressLine.h"
#include "StopSignals.h"
#include "platform/Terminal.h"

#include <optional>
#include <string>

namespace vetlis {

TerminalUi::TerminalUi(bool assumeYes)
    : assumeYes_(assumeYes), showProgress_(platform::IsTerminal(platform::Stream::Error))
{
}

TerminalUi::~TerminalUi()
{
    // Whichever way the command ends, the prompt starts on a line of its own.
    if (progressShown_) {
        Print(platform::Stream::Error, QStringLiteral("\n"));
    }
}

void TerminalUi::SetPhase(const QString& label)
{
    phase_ = label;
}

void TerminalUi::HoldSuccess(bool hold)
{
    holdSuccess_ = hold;
}

void TerminalUi::ClearProgressLine()
{
    // A labelled phase keeps its last state on the screen, so that a write
    // with verification shows both phases as they ended.
    if (progressShown_) {
        Print(platform::Stream::Error, phase_.isEmpty() ? QStringLiteral("\r\033[K") : QStringLiteral("\n"));
        progressShown_ = false;
    }
}

void TerminalUi::ShowMessage(const QString& text, MessageType type)
{
    ClearProgressLine();
    if (holdSuccess_ && type == MessageType::Information)
        return;
    PrintLine(type == MessageType::Error ? platform::Stream::Error : platform::Stream::Output, text);
}

bool TerminalUi::Ask(const QString& question)
{
    ClearProgressLine();
    if (assumeYes_)
        return true;
    Print(platform::Stream::Error, question + QStringLiteral(" [y/N] "));
    if (!platform::IsTerminal(platform::Stream::Input)) {
        Print(platform::Stream::Error, QStringLiteral("\nno terminal to answer on; --yes overwrites without asking\n"));
        return false;
    }
    std::optional<std::string> typed;
    {
        const StopSignals::EndAtOnce nothingUnderWay;
        typed = platform::ReadTextLine();
    }
    if (!typed)
        return false;
    const std::string& answer = *typed;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "д" || answer == "Д"
        || answer == "да";
}

void TerminalUi::ShowInterrupted(const Interruption& done)
{
    // Bytes is a count, so the last address is one less: 256 bytes read as "bytes 0..255". Zero
    // bytes have no last address and get their own wording.
    const auto range = [&done](const char* what) {
        return done.Bytes == 0 ? QStringLiteral("interrupted: nothing %1").arg(QLatin1String(what))
                               : QStringLiteral("interrupted: bytes 0..%1 of the chip %2")
                                     .arg(done.Bytes - 1)
                                     .arg(QLatin1String(what));
    };
    switch (done.Done) {
    case Interruption::Work::Write: ShowMessage(range("written"), MessageType::Error); break;
    case Interruption::Work::Compare: ShowMessage(range("compared"), MessageType::Error); break;
    case Interruption::Work::ReadToFile:
        ShowMessage(QStringLiteral("interrupted: file unchanged"), MessageType::Error);
        break;
    case Interruption::Work::ReadContents: ShowMessage(range("read"), MessageType::Error); break;
    }
}

void TerminalUi::SetProgressRange(std::uint32_t maximum)
{
    maximum_ = maximum;
    clock_.start();
    // -1 means nothing drawn yet, which lets the first SetProgress past the 100 ms limit.
    lastDrawn_ = -1;
}

void TerminalUi::SetProgress(std::uint32_t position)
{
    if (!showProgress_ || maximum_ == 0)
        return;
    if (position == 0) {
        ClearProgressLine();
        return;
    }
    const qint64 elapsedMs = clock_.elapsed();
    // Redrawing costs more than the exchange it reports; a few times a second is enough.
    if (position < maximum_ && lastDrawn_ >= 0 && elapsedMs - lastDrawn_ < 100)
        return;
    lastDrawn_ = elapsedMs;
    const QString line = QLatin1Char('\r')
        + ProgressLine(phase_, position, maximum_, elapsedMs / 1000.0, TerminalColumns())
        + QStringLiteral("\033[K");
    Print(platform::Stream::Error, line);
    progressShown_ = true;
}

} // namespace vetlis
