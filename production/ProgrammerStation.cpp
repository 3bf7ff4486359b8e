#include "ProgrammerStation.h"

#include "ProductionLedger.h"
#include "ProductionObserver.h"
#include "SleepUntilOver.h"

#include "chip/Operations.h"
#include "chip/SocketProbe.h"
#include "link/ComPort.h"
#include "link/PortError.h"
#include "link/SerialProgrammer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace vetlis {

namespace {

using namespace std::chrono_literals;
using Phase = StationState::Phase;

// The deselect sent after a wait was cut short.
constexpr std::chrono::milliseconds BriefDeselectWait = 200ms;
// A chip's write and verify, tried again once the line is back in step.
constexpr int OperationAttempts = 2;
constexpr int IdentifyAttempts = 3;
QString ProgrammerText(const Identification& id)
{
    return QString::asprintf("%02x %02x %02x %02x", id.Serial[0], id.Serial[1], id.Serial[2], id.Serial[3]);
}

// In the language of the line's own messages, whatever the port's texts are in.
QString PortReason(PortProblem problem)
{
    switch (problem) {
    case PortProblem::Busy: return QStringLiteral("the port is in use by another program");
    case PortProblem::NoPermission: return QStringLiteral("no permission to open the port");
    case PortProblem::NoDevice: return QStringLiteral("the port is not there");
    case PortProblem::Other: break;
    }
    return QStringLiteral("the port cannot be used");
}

QString StationFailure(const QString& why)
{
    return QStringLiteral("the station failed: %1").arg(why);
}

QString NoAnswer()
{
    return QStringLiteral("the programmer does not answer");
}

// The operations' voice at a station: progress into the station's state, the
// first differing address kept, nothing asked. StopNow reaches the operation
// as a request, so it ends between blocks and still deselects the chip.
class StationUi : public OperationUi {
public:
    // progressed: told of every block, with whether the percent changed.
    StationUi(ProductionLedger& ledger, StationState& state, std::function<void(bool)> progressed)
        : ledger_(ledger), state_(state), progressed_(std::move(progressed))
    {
    }

    std::optional<std::uint32_t> Mismatch() const { return mismatch_; }

    void ShowMessage(const QString&, MessageType) override {}
    bool Ask(const QString&) override { return false; }
    void ShowInterrupted(const Interruption&) override {}
    void ShowMismatch(std::uint32_t address, std::uint8_t, std::uint8_t) override { mismatch_ = address; }
    void SetProgressRange(std::uint32_t maximum) override
    {
        maximum_ = maximum;
        mismatch_.reset();
    }
    void SetProgress(std::uint32_t position) override
    {
        if (ledger_.StoppingNow())
            RequestStop();
        const int percent = maximum_ > 0 ? static_cast<int>(100ull * position / maximum_) : 0;
        const bool changed = percent != state_.Percent;
        state_.Percent = percent;
        progressed_(changed);
    }

private:
    ProductionLedger& ledger_;
    StationState& state_;
    std::function<void(bool)> progressed_;
    std::uint32_t maximum_ = 0;
    std::optional<std::uint32_t> mismatch_;
};

class Station {
public:
    explicit Station(const StationJob& job)
        : job_(job), ledger_(*job.Ledger), observer_(*job.Observer), ui_(ledger_, state_, [this](bool changed) { Progressed(changed); }),
          serial_(port_, job.Timings.Link), device_(job.Emulated ? *job.Emulated : serial_), timings_(job.Timings),
          image_(std::make_unique<MemoryImage>()), expected_(std::make_unique<MemoryImage>())
    {
        port_.SetPortName(job.PortName);
        if (!job.Emulated)
            portJob_.emplace(port_, ComPort::Keep::Claim, job.Claim);
        device_.WatchDuringWaits([this] { Watch(); }, timings_.WatchInterval);
    }

    bool Run()
    {
        Report();
        // A programmer powered up after the line started is looked for like
        // a lost one; until it answers its state says it never has.
        if (!Identifies())
            Lose(LostReason());
        while (!ledger_.Finished()) {
            if (PauseChanged())
                Report();
            if (lost_)
                SearchAgain();
            else if (stranger_)
                WaitForOwnProgrammer();
            else
                Step();
        }
        if (!lost_)
            SetPhase(Phase::Done);
        return lost_;
    }

    // An error no step expected ended the station's loop: the chip under way,
    // if any, is closed as of unknown outcome, so its number is never given
    // again (or, if even that fails, its reservation stands for the next start
    // to name), and the programmer is out of the run.
    void Fail(const QString& why)
    {
        if (unrecorded_ && job_.Records) {
            ChipRecord chip = job_.Product;
            chip.Station = Identity();
            chip.Serial = unrecorded_;
            chip.Result = {ChipResult::Kind::Unknown, 0};
            QString error;
            try {
                job_.Records->RecordOutcome(chip, error);
            } catch (...) {
                // The reservation stands.
            }
        }
        if (placeHeld_)
            GiveBackPlace();
        portProblem_.reset();
        Lose(StationFailure(why));
    }

private:
    struct Look {
        Socket What = Socket::NoLink;
        std::optional<SocketBlock> FirstBlock;
    };

    void Step()
    {
        const Look look = LookIntoSocket();
        if (stranger_)
            return;
        if (look.What == Socket::NoLink)
            return Lose(LostReason());
        if (look.What == Socket::Empty) {
            finishedChip_.reset();
            signaturePending_ = false;
            SetPhase(Phase::WaitingForChip);
            return Pause(timings_.PollPause);
        }
        if (StillTheFinishedChip(look))
            return Pause(timings_.PollPause);
        std::uint64_t passed = 0;
        switch (Recognise(look, passed)) {
        case Seen::New: break;
        case Seen::LookAgain: return;
        case Seen::Passed:
            finishedChip_.emplace(look.FirstBlock->begin(), look.FirstBlock->end());
            state_.Serial = passed;
            SetPhase(Phase::AlreadyWritten);
            return Pause(timings_.PollPause);
        }
        if (PauseChanged())
            Report();
        if (state_.Paused != StationPause::No)
            return Pause(timings_.PollPause);
        switch (ledger_.StartChip()) {
        case ProductionLedger::Start::Stop: return;
        case ProductionLedger::Start::Wait:
            if (state_.Now != Phase::TakeOut)
                SetPhase(Phase::WaitingForChip);
            return Pause(timings_.PollPause);
        case ProductionLedger::Start::Paused:
            if (state_.Now != Phase::TakeOut)
                SetPhase(Phase::Paused);
            return Pause(timings_.PollPause);
        case ProductionLedger::Start::Go: placeHeld_ = true; break;
        }
        std::optional<std::uint64_t> serial;
        if (RecordsLetChipStart(serial))
            Produce(serial);
    }

    // The chip just finished may stay in the socket, or be swapped for another
    // faster than a look finds the socket empty: what the station wrote, or
    // what it found there after a failure, tells the two apart.
    bool StillTheFinishedChip(const Look& look)
    {
        if (signaturePending_) {
            if (look.FirstBlock) {
                finishedChip_.emplace(look.FirstBlock->begin(), look.FirstBlock->end());
                signaturePending_ = false;
            }
            return true;
        }
        if (!finishedChip_)
            return false;
        return !look.FirstBlock || std::equal(finishedChip_->begin(), finishedChip_->end(), look.FirstBlock->begin());
    }

    enum class Seen {
        New,
        Passed,     // a chip that passed before, its number in passed
        LookAgain,  // another programmer answers at the port now
    };

    // A chip that passed, taken out and put back, would get a second number
    // while its first stands as passed and is on no chip. Only a chip whose
    // first block matches the image is read whole, so blank chips cost nothing.
    Seen Recognise(const Look& look, std::uint64_t& passed)
    {
        const ChipFields& fields = job_.Fields;
        if (!fields.Numbered() || !job_.Records || !look.FirstBlock)
            return Seen::New;
        const std::uint32_t firstEnd = std::min<std::uint32_t>(
            {static_cast<std::uint32_t>(look.FirstBlock->size()), std::max(job_.Image->ImageEnd, fields.End())});
        for (std::uint32_t address = 0; address < firstEnd; ++address)
            if (!fields.Covers(address) && (*look.FirstBlock)[address] != job_.Image->Image[address])
                return Seen::New;
        Outcome read = Outcome::NoLink;
        try {
            switch (OpenAndAsk()) {
            case AtPort::Same: read = ReadChipContents(device_, job_.Chip, *image_, ui_); break;
            case AtPort::Other: device_.Close(); MeetStranger(*answering_); return Seen::LookAgain;
            case AtPort::Silent: break;
            }
        } catch (const PortError& error) {
            portProblem_ = error.Problem();
            device_.Close();
        }
        if (read != Outcome::Done)
            return Seen::New;
        const std::optional<std::uint64_t> number = fields.NumberIn(*image_);
        if (!number || !HoldsWhatNumberWrites(*number))
            return Seen::New;
        passed = *number;
        return job_.Records->PassedBefore(passed) ? Seen::Passed : Seen::New;
    }

    // Whether the chip just read holds the image with every field as the
    // number writes it, checksums included.
    bool HoldsWhatNumberWrites(std::uint64_t number)
    {
        MemoryImage& expected = *expected_;
        expected = *job_.Image;
        job_.Fields.Patch(expected, number);
        if (image_->ImageEnd < expected.ImageEnd)
            return false;
        const std::uint32_t end = std::min(expected.ImageEnd, ImageCapacity);
        return std::equal(expected.Image.begin(), expected.Image.begin() + end, image_->Image.begin());
    }

    // The records say whether a chip may start, and give its number when the
    // run has numbers; shared records that cannot be reached say wait.
    bool RecordsLetChipStart(std::optional<std::uint64_t>& serial)
    {
        if (!job_.Records)
            return true;
        std::uint64_t number = 0;
        QString error;
        const bool numbered = job_.Fields.Numbered();
        ProductionRecords::Status status = numbered ? job_.Records->Reserve(Identity(), number, error)
                                                    : job_.Records->MayStartChip(error);
        // Records kept for another set-up could hand out a number this one
        // has no place for; its reservation stands for the next start to name.
        if (status == ProductionRecords::Status::Done && numbered && !job_.Fields.Gives(number)) {
            error = QStringLiteral("number %1 is not one the fields give (%2)")
                        .arg(static_cast<qulonglong>(number))
                        .arg(job_.Fields.LayoutText());
            status = ProductionRecords::Status::Failed;
        }
        switch (status) {
        case ProductionRecords::Status::Done:
            ledger_.RecordsReachable();
            if (numbered) {
                serial = number;
                unrecorded_ = number;
                ledger_.NumberReserved(number);
            }
            return true;
        case ProductionRecords::Status::Away:
            GiveBackPlace();
            ledger_.RecordsAway(error);
            WaitForRecords(error);
            Pause(timings_.SearchPause);
            return false;
        case ProductionRecords::Status::Failed: break;
        }
        GiveBackPlace();
        ledger_.RecordsFailed(QStringLiteral("%1: no chip started: %2").arg(job_.PortName, error));
        return false;
    }

    void Produce(std::optional<std::uint64_t> serial)
    {
        QElapsedTimer clock;
        clock.start();
        *image_ = *job_.Image;
        if (serial)
            job_.Fields.Patch(*image_, *serial);
        state_.Serial = serial;
        fieldBytes_ = serial ? job_.Fields.BytesText(*image_) : QString();

        const ChipResult result = WriteAndVerify();
        const bool verified = state_.Now == Phase::Verifying;
        // A wait cut short by StopNow left the chip selected.
        if (cutShort_ && !BriefDeselect())
            Lose(NoAnswer());
        RecordChip(serial, result, clock.elapsed() / 1000.0);

        finishedChip_.reset();
        signaturePending_ = false;
        // A chip pulled during its verify was written whole: it is known by
        // what was written, so a blank one put in before the next look is
        // taken as the new chip it is, not for the one that failed. Any other
        // failed chip is known by what the next look finds, so that a chip
        // that fails again at once is not written over and over.
        const bool pulledWhenWritten = result.What == ChipResult::Kind::NoChip && verified;
        if (result.Passed() || pulledWhenWritten) {
            const auto written = std::min<std::uint32_t>(image_->ImageEnd, protocol::BlockLength);
            finishedChip_.emplace(image_->Image.begin(), image_->Image.begin() + written);
        } else if (result.What != ChipResult::Kind::NoLink) {
            // A chip lost with its programmer is failed and on record; once the
            // programmer is back the chip in its socket is taken as it comes.
            signaturePending_ = true;
        }
        // The chip is on record under the programmer that wrote it; the
        // one that answers now writes nothing before it is known.
        if (answering_) {
            device_.Close();
            MeetStranger(*answering_);
            return;
        }
        if (result.What == ChipResult::Kind::NoLink && !lost_)
            return Lose(LostReason());
        if (!lost_) {
            state_.LastResult = result;
            SetPhase(Phase::TakeOut);
        }
    }

    // A wait that ran out at the start of an operation, or a reply lost past
    // what the block retries mend, costs the operation, not the programmer:
    // the write or the verify is tried again on a line brought back in step.
    ChipResult WriteAndVerify()
    {
        const ChipResult written = Retried(Phase::Writing);
        return written.Passed() ? Retried(Phase::Verifying) : written;
    }

    ChipResult Retried(Phase step)
    {
        for (int attempt = 1;; ++attempt) {
            const ChipResult result = Once(step);
            if (result.What != ChipResult::Kind::NoLink || attempt == OperationAttempts || ledger_.StoppingNow() ||
                answering_)
                return result;
        }
    }

    ChipResult Once(Phase step)
    {
        const bool verifying = step == Phase::Verifying;
        Outcome outcome = Outcome::NoLink;
        try {
            SetPhase(step);
            // A chip half written by one programmer is not finished by another.
            if (OpenAndAsk() == AtPort::Same)
                outcome = verifying ? CompareChip(device_, job_.Chip, *image_, ui_)
                                    : WriteChip(device_, job_.Chip, *image_, ui_);
            else
                device_.Close();
        } catch (const PortError& error) {
            portProblem_ = error.Problem();
            device_.Close();
        }
        switch (outcome) {
        case Outcome::Done: return {ChipResult::Kind::Ok, 0};
        case Outcome::NoChip: return {ChipResult::Kind::NoChip, 0};
        case Outcome::Interrupted: return {ChipResult::Kind::Stopped, 0};
        case Outcome::NoLink:
            return {ledger_.StoppingNow() ? ChipResult::Kind::Stopped : ChipResult::Kind::NoLink, 0};
        default: break;
        }
        if (verifying)
            return {ChipResult::Kind::Mismatch, ui_.Mismatch().value_or(0)};
        return {ChipResult::Kind::WriteError, 0};
    }

    void RecordChip(std::optional<std::uint64_t> serial, const ChipResult& result, double seconds)
    {
        ChipRecord chip = job_.Product;
        chip.Station = Identity();
        chip.Serial = serial;
        chip.FieldBytes = fieldBytes_;
        chip.Result = result;
        chip.Seconds = seconds;
        for (;;) {
            QString error;
            const auto status = job_.Records ? job_.Records->RecordOutcome(chip, error) : ProductionRecords::Status::Done;
            if (status == ProductionRecords::Status::Done) {
                placeHeld_ = false;
                unrecorded_.reset();
                ledger_.ChipEnded(result);
                observer_.ChipFinished(job_.Station, serial, result);
                CountRejects(result);
                return;
            }
            if (status == ProductionRecords::Status::Away && !ledger_.StoppingNow()) {
                ledger_.RecordsAway(error);
                ledger_.StopNowWithin(timings_.SearchPause);
                continue;
            }
            // Not on record: the chip does not count, and the line stops; its
            // reservation stands for the next start to name.
            unrecorded_.reset();
            GiveBackPlace();
            const QString chipName = serial ? QStringLiteral("chip %1").arg(static_cast<qulonglong>(*serial))
                                            : QStringLiteral("the chip");
            ledger_.RecordsFailed(QStringLiteral("%1: %2 (%3) is not on record: %4")
                                      .arg(job_.PortName, chipName, ChipResultText(result), error));
            return;
        }
    }

    // One unanswered look may be a glitch on the line or a late reply; two in
    // a row lose the programmer. A late reply is let in and thrown away
    // before the second look, so it cannot answer that look's select.
    Look LookIntoSocket()
    {
        Look look;
        portProblem_.reset();
        for (int attempt = 0; attempt < 2 && look.What == Socket::NoLink; ++attempt) {
            try {
                // The second look lets a late reply in and throws it away first.
                const AtPort asked = OpenAndAsk(attempt > 0 ? timings_.LateReplyQuiet : std::chrono::milliseconds(0));
                if (asked == AtPort::Other) {
                    device_.Close();
                    MeetStranger(*answering_);
                    return look;
                }
                if (asked != AtPort::Silent)
                    look.What = ProbeSocket(device_, job_.Chip, &look.FirstBlock);
            } catch (const PortError& error) {
                portProblem_ = error.Problem();
                device_.Close();
            }
        }
        return look;
    }

    // Asked more than once: a programmer may still be answering the last
    // request of a tool that ended before its reply came, or answer late once.
    // The first to answer is the station's; after that, another one that
    // answers is met as a stranger (true all the same: it answered).
    bool Identifies()
    {
        portProblem_.reset();
        for (int attempt = 0; attempt < IdentifyAttempts && !ledger_.Finished(); ++attempt) {
            try {
                const std::optional<Identification> id = device_.Identify(nullptr);
                if (id) {
                    device_.Disconnect();
                    const QString programmer = ProgrammerText(*id);
                    if (programmer_.isEmpty())
                        Adopt(programmer);
                    else if (programmer != programmer_)
                        MeetStranger(programmer);
                    else
                        stranger_.reset();
                    return true;
                }
                device_.DrainLine(timings_.LateReplyQuiet);
            } catch (const PortError& error) {
                portProblem_ = error.Problem();
                break;
            }
        }
        device_.Close();
        return false;
    }

    enum class AtPort { Same, Other, Silent };

    // The port is opened by its name for every look, write and verify, and by
    // then the name may lead to another programmer (a symlink moved, an
    // adapter re-plugged): each time the port opens, the programmer on it is
    // asked for its serial number, so that a chip is on record under the
    // programmer that wrote it. The question is not closed with Disconnect:
    // the port stays open for the chip link that follows, and the programmer
    // was deselected when the port last closed. Other leaves the serial
    // number heard in answering_; Silent leaves the port closed. PortError
    // when the port cannot be opened.
    AtPort OpenAndAsk(std::chrono::milliseconds quietFirst = std::chrono::milliseconds(0))
    {
        if (device_.IsOpen())
            return AtPort::Same;
        device_.Open();
        if (quietFirst.count() > 0)
            device_.DrainLine(quietFirst);
        const std::optional<Identification> id = device_.Identify(nullptr);
        if (!id) {
            device_.Close();
            return AtPort::Silent;
        }
        const QString programmer = ProgrammerText(*id);
        if (programmer == programmer_)
            return AtPort::Same;
        answering_ = programmer;
        return AtPort::Other;
    }

    // Another programmer at the port: what the station knew of the chip in
    // the socket belonged to the one before.
    void Adopt(const QString& programmer)
    {
        programmer_ = programmer;
        answering_.reset();
        finishedChip_.reset();
        signaturePending_ = false;
        observer_.ProgrammerIdentified(job_.Station, programmer_);
        if (job_.Settle)
            job_.Settle(Identity());
    }

    // A programmer other than the one on record answers at the port (a
    // link that now leads elsewhere, another box on the re-plugged cable):
    // its chips would go on record under a programmer that did not write
    // them, and a run it belongs to may be writing into it. It writes
    // nothing until the one on record is back or the person accepts it.
    void MeetStranger(QString programmer)
    {
        answering_.reset();
        if (stranger_ == programmer)
            return;
        finishedChip_.reset();
        signaturePending_ = false;
        // Only an acceptance of what the station now shows counts.
        if (job_.Accept)
            *job_.Accept = false;
        stranger_ = programmer;
        state_.Answering = programmer;
        state_.Serial.reset();
        state_.Reason = QStringLiteral("another programmer answers at the port: %1, not %2 on record; "
                                       "no chip is written until %2 is back or %1 is accepted")
                            .arg(programmer, programmer_);
        SetPhase(Phase::OtherProgrammer);
    }

    void WaitForOwnProgrammer()
    {
        Pause(timings_.SearchPause);
        if (ledger_.Finished())
            return;
        if (job_.Accept && job_.Accept->exchange(false)) {
            const QString accepted = *stranger_;
            stranger_.reset();
            Adopt(accepted);
            SetPhase(Phase::WaitingForChip);
            return;
        }
        if (!Identifies())
            return Lose(LostReason());
        if (!stranger_)
            SetPhase(Phase::WaitingForChip);
    }

    void SearchAgain()
    {
        Pause(timings_.SearchPause);
        if (ledger_.Finished())
            return;
        if (Identifies()) {
            lost_ = false;
            if (stranger_)
                return;
            state_.Reason.clear();
            SetPhase(Phase::WaitingForChip);
        } else if (state_.Reason != LostReason()) {
            state_.Reason = LostReason();
            state_.PortTrouble = portProblem_;
            Report();
        }
    }

    // The station says it waits, and why, as long as it does.
    void WaitForRecords(const QString& reason)
    {
        if (state_.Now == Phase::WaitingForRecords && state_.Reason == reason)
            return;
        state_.Reason = reason;
        state_.Now = Phase::WaitingForRecords;
        state_.Percent = 0;
        state_.Serial.reset();
        Report();
    }

    // After a wait cut short: the deselect goes out once and is given a moment.
    bool BriefDeselect()
    {
        bool answered = false;
        try {
            answered = device_.DeselectBriefly(BriefDeselectWait);
        } catch (const PortError& error) {
            portProblem_ = error.Problem();
        }
        device_.Close();
        return answered;
    }

    // Runs inside the link's waits: a programmer silent in the middle of a chip
    // is flagged at once, and one that has not ended its chip within the grace
    // after StopNow is waited for no longer.
    void Watch()
    {
        const bool working = state_.Now == Phase::Writing || state_.Now == Phase::Verifying;
        if (working && !state_.Silent && sinceBlock_.isValid() && sinceBlock_.elapsed() > timings_.Silence.count()) {
            state_.Silent = true;
            Report();
        }
        const auto since = ledger_.SinceStopNow();
        if (!cutShort_ && since && *since >= timings_.StopNowGrace && device_.IsOpen()) {
            cutShort_ = true;
            device_.Close();
        }
    }

    // Returns early once the run is finished.
    void Pause(std::chrono::milliseconds length)
    {
        SleepUntilOver(length, [this] { return ledger_.Finished(); });
    }

    QString LostReason() const
    {
        if (portProblem_)
            return PortReason(*portProblem_);
        return programmer_.isEmpty() ? QStringLiteral("the programmer has never answered") : NoAnswer();
    }

    void Lose(const QString& reason)
    {
        lost_ = true;
        stranger_.reset();
        device_.Close();
        state_.Reason = reason;
        state_.PortTrouble = reason == NoAnswer() ? std::nullopt : portProblem_;
        state_.Serial.reset();
        SetPhase(Phase::Lost);
    }

    StationIdentity Identity() const { return {job_.Product.Station.Host, job_.PortName, programmer_}; }

    void Progressed(bool percentChanged)
    {
        sinceBlock_.restart();
        if (percentChanged || std::exchange(state_.Silent, false))
            Report();
    }

    void SetPhase(Phase phase)
    {
        if (phase == state_.Now && phase != Phase::Writing && phase != Phase::Verifying)
            return;
        state_.Now = phase;
        state_.Percent = 0;
        if (phase != Phase::Lost && phase != Phase::OtherProgrammer)
            state_.Reason.clear();
        if (phase != Phase::OtherProgrammer)
            state_.Answering.clear();
        state_.Silent = false;
        sinceBlock_.restart();
        if (phase == Phase::WaitingForChip)
            state_.Serial.reset();
        Report();
    }

    // A chip cut short by a stop says nothing of the chips or the programmer.
    void CountRejects(const ChipResult& result)
    {
        if (result.What == ChipResult::Kind::Stopped)
            return;
        state_.RejectsInARow = result.Passed() ? 0 : state_.RejectsInARow + 1;
        if (job_.PauseAfterRejects > 0 && state_.RejectsInARow >= job_.PauseAfterRejects) {
            *job_.Paused = true;
            state_.Paused = StationPause::AfterFailures;
        }
    }

    // Whether someone paused or resumed the station since it last looked.
    // A resumed station is given its full count of rejects again.
    bool PauseChanged()
    {
        const bool asked = *job_.Paused;
        if (asked == (state_.Paused != StationPause::No))
            return false;
        state_.Paused = asked ? StationPause::Asked : StationPause::No;
        if (!asked)
            state_.RejectsInARow = 0;
        return true;
    }

    void Report()
    {
        PauseChanged();
        observer_.StationChanged(job_.Station, state_);
    }

    void GiveBackPlace()
    {
        placeHeld_ = false;
        ledger_.GiveBack();
    }

    const StationJob& job_;
    ProductionLedger& ledger_;
    ProductionObserver& observer_;
    StationState state_;
    StationUi ui_;
    ComPort port_;
    SerialProgrammer serial_;
    std::optional<PortJob> portJob_;
    Programmer& device_;
    const StationTimings timings_;
    // Since the last block of a write or verify went through.
    QElapsedTimer sinceBlock_;
    std::unique_ptr<MemoryImage> image_;
    // What a chip that passed would hold, to tell it when it comes back.
    std::unique_ptr<MemoryImage> expected_;
    QString programmer_;
    // Another programmer found at the port in the middle of a chip, met as a
    // stranger once the chip is on record under the one before.
    std::optional<QString> answering_;
    // Another programmer found at the port since, not yet accepted.
    std::optional<QString> stranger_;
    // Why the port failed the last time; none: it opened and the programmer was silent.
    std::optional<PortProblem> portProblem_;
    // What the last chip holds at address 0, to tell it from the next one.
    std::optional<std::vector<std::uint8_t>> finishedChip_;
    // A failed chip: its first block is taken from the next look.
    bool signaturePending_ = false;
    bool lost_ = false;
    bool cutShort_ = false;
    // A chip holds a place in the run's count from its start until it ends or is given back.
    bool placeHeld_ = false;
    // The number reserved for the chip under way, until its outcome is on record.
    std::optional<std::uint64_t> unrecorded_;
    // What the fields put into the chip under way, for its record.
    QString fieldBytes_;
};

} // namespace

// Every error ends here, not in std::terminate: the station is reported as
// failed and the others go on.
bool RunStation(const StationJob& job)
{
    std::optional<Station> station;
    QString why;
    try {
        station.emplace(job);
        return station->Run();
    } catch (const std::exception& error) {
        why = QString::fromLocal8Bit(error.what());
    } catch (...) {
        why = QStringLiteral("an unknown error");
    }
    if (station) {
        station->Fail(why);
    } else {
        StationState state;
        state.Now = StationState::Phase::Lost;
        state.Reason = StationFailure(why);
        job.Observer->StationChanged(job.Station, state);
    }
    return true;
}

} // namespace vetlis
