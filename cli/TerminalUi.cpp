#include "TerminalUi.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace vetlis {

namespace {

QString Duration(double seconds)
{
    const int whole = static_cast<int>(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TerminalUi::TerminalUi(bool assumeYes)
    : assumeYes_(assumeYes), showProgress_(isatty(STDERR_FILENO) != 0)
{
}

void TerminalUi::ClearProgressLine()
{
    if (progressShown_) {
        std::fputs("\r\033[K", stderr);
        progressShown_ = false;
    }
}

void TerminalUi::ShowMessage(const QString& text, MessageType type)
{
    ClearProgressLine();
    std::FILE* stream = type == MessageType::Error ? stderr : stdout;
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

bool TerminalUi::Ask(const QString& question)
{
    ClearProgressLine();
    if (assumeYes_)
        return true;
    std::fprintf(stderr, "%s [y/N] ", question.toUtf8().constData());
    std::fflush(stderr);
    if (!isatty(STDIN_FILENO)) {
        std::fputs("\nno terminal to answer on; --yes overwrites without asking\n", stderr);
        return false;
    }
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "д" || answer == "Д"
        || answer == "да";
}

void TerminalUi::SetProgressRange(std::uint32_t maximum)
{
    maximum_ = maximum;
    clock_.start();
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
    const double seconds = elapsedMs / 1000.0;
    const double rate = seconds > 0 ? position / seconds : 0;
    const double left = rate > 0 ? (maximum_ - std::min(position, maximum_)) / rate : 0;
    const int percent = static_cast<int>(100.0 * std::min(position, maximum_) / maximum_);
    const int filled = percent * 30 / 100;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(30 - filled, QLatin1Char('.'));
    const QString line = QStringLiteral("\r[%1] %2/%3 bytes %4% %5 B/s, %6 left")
                             .arg(bar)
                             .arg(std::min(position, maximum_))
                             .arg(maximum_)
                             .arg(percent, 3)
                             .arg(static_cast<qint64>(rate))
                             .arg(Duration(left));
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
    progressShown_ = true;
}

} // namespace vetlis
