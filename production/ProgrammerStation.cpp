#include "ProgrammerStation.h"

#include "ProductionLedger.h"
#include "chip/SocketProbe.h"

#include "chip/Operations.h"
#include "link/ComPort.h"
#include "link/Commands.h"
#include "link/PortError.h"
#include "link/ProgrammerLink.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <memory>

namespace vetlis {

namespace {

// About three looks into the socket a second.
constexpr unsigned long PollPauseMs = 330;

// The station's voice: progress into its status line, the operations' error
// texts kept for the log, nothing asked. A second Ctrl-C ends the operation in
// progress at its next block.
class StationUi : public OperationUi {
public:
    StationUi(ProductionLedger& ledger, int station) : ledger_(ledger), station_(station) {}

    void StartPhase(const QString& phase)
    {
        phase_ = phase;
        lastError_.clear();
        ledger_.SetStatus(station_, phase);
    }
    const QString& LastError() const { return lastError_; }

    void ShowMessage(const QString& text, MessageType type) override
    {
        if (type == MessageType::Error)
            lastError_ = text;
    }
    bool Ask(const QString&) override { return false; }
    void ShowInterrupted(const Interruption&) override { lastError_ = QStringLiteral("interrupted"); }
    void SetProgressRange(std::uint32_t maximum) override { maximum_ = maximum; }
    void SetProgress(std::uint32_t position) override
    {
        if (ledger_.Aborting())
            throw PortError("stopped by a second Ctrl-C");
        if (maximum_ > 0)
            ledger_.SetStatus(station_, QStringLiteral("%1 %2 %").arg(phase_).arg(100ull * position / maximum_));
    }

private:
    ProductionLedger& ledger_;
    int station_;
    QString phase_;
    QString lastError_;
    std::uint32_t maximum_ = 0;
};

QString SerialText(const Identification& id)
{
    return QString::asprintf("%02x %02x %02x %02x", id.Serial[0], id.Serial[1], id.Serial[2], id.Serial[3]);
}

// The compare names the first differing address in its message.
QString MismatchResult(const QString& message)
{
    static const QRegularExpression address(QStringLiteral("0x[0-9a-f]+"));
    const QRegularExpressionMatch match = address.match(message);
    return match.hasMatch() ? QStringLiteral("mismatch at ") + match.captured() : QStringLiteral("mismatch");
}

QString ResultText(Outcome outcome, bool verifying, const QString& error)
{
    switch (outcome) {
    case Outcome::Done: return QStringLiteral("ok");
    case Outcome::NoChip: return QStringLiteral("no chip");
    case Outcome::NoLink: return QStringLiteral("no link");
    default: return verifying ? MismatchResult(error) : QStringLiteral("write error");
    }
}

class Station {
public:
    Station(const StationJob& job, ProductionLedger& ledger)
        : job_(job), ledger_(ledger), ui_(ledger, job.Station), link_(port_), image_(std::make_unique<MemoryImage>())
    {
        port_.SetPortName(job.PortName);
    }

    void Run()
    {
        if (!Identifies())
            return;
        while (!ledger_.Finished()) {
            ui_.StartPhase(QStringLiteral("waiting for chip"));
            const Socket socket = Look();
            if (socket == Socket::NoLink)
                return Lost(LostReason());
            if (socket == Socket::Empty) {
                QThread::msleep(PollPauseMs);
                continue;
            }
            std::optional<std::uint64_t> serial;
            const ProductionLedger::Start start = ledger_.StartChip(job_.Station, serial);
            if (start == ProductionLedger::Start::Stop)
                break;
            if (start == ProductionLedger::Start::Wait) {
                QThread::msleep(PollPauseMs);
                continue;
            }
            const std::optional<QString> result = Produce(serial);
            if (!result || !AwaitTakenOut(*result))
                return;
        }
        ledger_.SetStatus(job_.Station, QStringLiteral("done"));
    }

private:
    static QString NoAnswer() { return QStringLiteral("the programmer does not answer"); }

    // Why the last look found no link.
    QString LostReason() const { return portError_.isEmpty() ? NoAnswer() : portError_; }

    // Asked twice: a programmer may still be answering the last request of a
    // tool that ended before its reply came.
    bool Identifies()
    {
        try {
            for (int attempt = 0; attempt < 2; ++attempt) {
                const std::optional<Identification> id = Identify(link_);
                Disconnect(link_);
                if (id) {
                    ledger_.SetProgrammer(job_.Station, SerialText(*id));
                    return true;
                }
            }
            Lost(NoAnswer());
        } catch (const PortError& error) {
            Lost(QString::fromStdString(error.what()));
        }
        return false;
    }

    // One unanswered look may be a glitch on the line; two in a row lose the programmer.
    Socket Look()
    {
        Socket socket = Socket::NoLink;
        for (int attempt = 0; attempt < 2 && socket == Socket::NoLink; ++attempt) {
            try {
                socket = ProbeSocket(link_, job_.Chip);
            } catch (const PortError& error) {
                portError_ = QString::fromStdString(error.what());
            }
        }
        return socket;
    }

    // One chip from reservation to log line: its result, nothing when the
    // programmer is lost or the run was ended at once.
    std::optional<QString> Produce(std::optional<std::uint64_t> serial)
    {
        QElapsedTimer clock;
        clock.start();
        *image_ = *job_.Image;
        if (serial)
            PatchSerial(*image_, *job_.Serial, *serial);

        QString result;
        QString portError;
        try {
            ui_.StartPhase(QStringLiteral("writing"));
            Outcome outcome = WriteChip(link_, job_.Chip, *image_, ui_);
            const bool verifying = outcome == Outcome::Done;
            if (verifying) {
                ui_.StartPhase(QStringLiteral("verifying"));
                outcome = CompareChip(link_, job_.Chip, *image_, ui_);
            }
            result = ResultText(outcome, verifying, ui_.LastError());
        } catch (const PortError& error) {
            result = ledger_.Aborting() ? QStringLiteral("stopped") : QStringLiteral("no link");
            portError = QString::fromStdString(error.what());
        }
        ledger_.FinishChip(job_.Station, serial, result, clock.elapsed() / 1000.0);
        if (result == QLatin1String("no link"))
            Lost(portError.isEmpty() ? NoAnswer() : portError);
        if (result == QLatin1String("no link") || result == QLatin1String("stopped"))
            return std::nullopt;
        return result;
    }

    // False when the programmer was lost meanwhile.
    bool AwaitTakenOut(const QString& result)
    {
        const QString takeOut = QStringLiteral("take the chip out");
        ledger_.SetStatus(job_.Station, result == QLatin1String("ok")
                                            ? takeOut
                                            : QStringLiteral("failed: %1; %2").arg(result, takeOut));
        for (;;) {
            if (ledger_.Finished())
                return true;
            const Socket socket = Look();
            if (socket == Socket::Empty)
                return true;
            if (socket == Socket::NoLink) {
                Lost(LostReason());
                return false;
            }
            QThread::msleep(PollPauseMs);
        }
    }

    void Lost(const QString& reason) { ledger_.StationLost(job_.Station, reason); }

    const StationJob& job_;
    ProductionLedger& ledger_;
    StationUi ui_;
    ComPort port_;
    ProgrammerLink link_;
    std::unique_ptr<MemoryImage> image_;
    QString portError_;
};

} // namespace

void RunStation(const StationJob& job, ProductionLedger& ledger)
{
    Station(job, ledger).Run();
}

} // namespace vetlis
