/*
 * Carries out the produce command, from the parsed request to the exit code. RunProduce checks the
 * ports and the folder, claims the ports, and has PrepareLine turn a LineRequest into a setup with
 * its records, or into a refusal that is printed and ends the command before any station starts.
 * ProductionRun then does the work while this thread polls for stop signals and redraws the status
 * board. Once the run has ended, waiting outcomes are flushed, the summary is printed and the
 * totals become the exit code. The helpers above RunProduce word the notes and refusals and choose
 * the codes.
 */
#include "ProduceCommand.h"

#include "ExitCodes.h"
#include "Print.h"
#include "StatusBoard.h"
#include "StopSignals.h"
#include "platform/Terminal.h"

#include "production/FilePath.h"
#include "production/ProductionRun.h"
#include "production/database/DatabaseRecords.h"
#include "production/setup/LineSetUp.h"

#include "emulator/EmulatedProgrammers.h"
#include "link/PortClaim.h"
#include "link/PortNames.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace vetlis {

namespace {

void PrintError(const QString& text)
{
    PrintLine(platform::Stream::Error, QStringLiteral("vetlis-cli: ") + text);
}

// Two names of one device (a link and the device it leads to) would put two
// lines on one programmer; the reason when they do.
QString SamePortTwice(const QStringList& ports)
{
    // Holds one key for each port passed so far, in the same order, so an index found here also
    // picks the name the user typed from ports.
    QStringList devices;
    for (const QString& port : ports) {
        const QString device = PortFromArgument(port);
        const QString real = QFileInfo(device).canonicalFilePath();
        // canonicalFilePath is empty for a path that does not exist; the plain device name is
        // compared then. Without this, two different missing devices would share the empty key and
        // be called one port.
        const QString key = real.isEmpty() ? device : real;
        if (const qsizetype earlier = devices.indexOf(key); earlier >= 0)
            return QStringLiteral("%1 and %2 are one port").arg(ports[earlier], port);
        devices.append(key);
    }
    return {};
}

// What the records and the status board call the emulated programmers.
QStringList EmulatedPortNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(QStringLiteral("emulated-%1").arg(i));
    return names;
}

// Outcomes kept on this PC while the database was away are written now if it
// answers; what stays is said, and written by the next start.
void FlushSpool(DatabaseRecords& records)
{
    QString error;
    const int left = records.FlushSpool(error);
    // Negative means the flush itself failed, with the reason in error; zero needs no word.
    // Neither case changes the exit code, which comes from the run's summary.
    if (left < 0)
        PrintError(error);
    else if (left > 0)
        PrintError(QStringLiteral("note: %1 outcomes wait in %2 for the database; the next start writes them")
                       .arg(left)
                       .arg(records.SpoolPath()));
}

QString NoteText(const LineNote& note, const CliRequest& request)
{
    // Without a default label the compiler can warn when a new Kind has no case here; the return
    // after the switch covers a value outside the enum.
    switch (note.What) {
    case LineNote::Kind::Database: return note.Detail;
    case LineNote::Kind::StartNotUsed:
        return QStringLiteral("%1 holds %2, which comes next; START %3 is not used")
            .arg(note.Path)
            .arg(static_cast<qulonglong>(note.Number))
            .arg(static_cast<qulonglong>(request.SerialData.Fields.First()));
    case LineNote::Kind::FewNumbersLeft:
        return QStringLiteral("only %1 serial numbers are left (the last is %2; then %3)")
            .arg(static_cast<qulonglong>(note.Number))
            .arg(static_cast<qulonglong>(note.Last))
            .arg(note.Detail);
    }
    return note.Detail;
}

QString RefusalText(const LineRefusal& refusal)
{
    switch (refusal.What) {
    case LineRefusal::Kind::LogIsImage:
        return QStringLiteral("%1 is the image: the log needs a file of its own").arg(refusal.Path);
    case LineRefusal::Kind::NoCounter: return QStringLiteral("--serial needs --counter FILE");
    case LineRefusal::Kind::FieldsDoNotFit: return refusal.Detail;
    case LineRefusal::Kind::FirstNumberTooLarge:
        return QStringLiteral("--serial: START is past what the fields give: %1").arg(refusal.Detail);
    case LineRefusal::Kind::ListUnusable:
    case LineRefusal::Kind::ListChanged: return refusal.Detail;
    case LineRefusal::Kind::DatabaseUnusable:
        return QStringLiteral("the database %1 cannot be used: %2").arg(refusal.Path, refusal.Detail);
    case LineRefusal::Kind::NumbersUsedUp:
        return QStringLiteral("no serial numbers left in the number space \"%1\": %2")
            .arg(refusal.Path, refusal.Detail);
    case LineRefusal::Kind::CounterUnusable:
    case LineRefusal::Kind::CounterUsedUp:
    case LineRefusal::Kind::LogUnusable: return refusal.Detail;
    case LineRefusal::Kind::CounterIsLog:
        return QStringLiteral("%1 and %2 are one file: the counter and the log need a file each")
            .arg(refusal.Path, refusal.Other);
    case LineRefusal::Kind::LogAheadOfCounter:
        return QStringLiteral("the log already holds serial number %1, and the counter would give %2 next: "
                              "a counter that continues the log is needed (--counter)")
            .arg(static_cast<qulonglong>(refusal.Number))
            .arg(static_cast<qulonglong>(refusal.Next));
    }
    return refusal.Detail;
}

// Usage errors are those the command line alone can put right, and used-up numbers have their own
// code. A new Kind falls under default and gives ExitFileOrPort unless it is listed here.
int ExitCodeOf(const LineRefusal& refusal)
{
    switch (refusal.What) {
    case LineRefusal::Kind::NoCounter:
    case LineRefusal::Kind::FieldsDoNotFit:
    case LineRefusal::Kind::FirstNumberTooLarge: return ExitUsage;
    case LineRefusal::Kind::NumbersUsedUp:
    case LineRefusal::Kind::CounterUsedUp: return ExitNumbersUsedUp;
    default: return ExitFileOrPort;
    }
}

// The order of the tests decides when several things went wrong: a lost programmer outranks the
// records, and those outrank failed chips. Numbers running out shows as failed records too, so
// that pair is tested before RecordsFailed alone. With only one interrupted chip and no failed
// one, the result is still ExitFailed.
int ExitCodeOf(const ProductionSummary& summary, bool numbersUsedUp)
{
    if (summary.AnyLost)
        return ExitNoLink;
    if (summary.RecordsFailed && numbersUsedUp)
        return ExitNumbersUsedUp;
    if (summary.RecordsFailed)
        return ExitFileOrPort;
    return summary.Totals.Failed + summary.Totals.Interrupted > 0 ? ExitFailed : ExitDone;
}

} // namespace

int RunProduce(const CliRequest& request, const MemoryImage& image, const CliTimings& timings)
{
    if (const QString error = SamePortTwice(request.Ports); !error.isEmpty()) {
        PrintError(error);
        return ExitUsage;
    }
    // An empty folder name means none was asked for. isDir is false for a missing path as well as
    // for a plain file, so the folder must exist beforehand.
    if (!request.TakeOutFolder.isEmpty() && !QFileInfo(request.TakeOutFolder).isDir()) {
        PrintError(QStringLiteral("%1 is no folder: the chips taken out cannot be kept there").arg(request.TakeOutFolder));
        return ExitFileOrPort;
    }
    // Owns the emulated programmers, while the setup gets only raw pointers to them. It is
    // declared before the run and therefore destroyed after it.
    std::vector<std::unique_ptr<emu::InProcessProgrammer>> emulated;
    QStringList ports = request.Ports;
    if (request.Emulate) {
        // EmulatedChip is dereferenced untested: a request with Emulate set must carry one.
        emulated = emu::MakeProductionLine(*request.EmulatedChip, request.Programmers,
                                           FilePath(request.TakeOutFolder), timings.EmulatedLine);
        ports = EmulatedPortNames(request.Programmers);
    }
    // Runs parallel to ports: the same index gives the system's name here and the name to show
    // there.
    QStringList systemPorts;
    for (const QString& port : ports)
        systemPorts.append(PortFromArgument(port));
    // Every programmer's port is the run's from here to its end; a port that
    // another job has refuses the run before it makes any file.
    std::vector<std::shared_ptr<const PortClaim>> claims;
    // Emulated programmers have no device to claim, so claims stays empty for them.
    if (!request.Emulate)
        for (qsizetype i = 0; i < ports.size(); ++i)
            claims.push_back(std::make_shared<const PortClaim>(systemPorts[i], ports[i]));

    LineRequest line;
    line.Chip = request.ChipChosen;
    // A const copy with shared ownership, so its lifetime does not hang on the caller's image.
    line.Image = std::make_shared<const MemoryImage>(image);
    line.ImagePath = request.Files[0];
    line.Fields = request.SerialData.Fields;
    line.RecordsFile = request.SerialData.RecordsFile;
    line.Counter = request.CounterFile;
    line.CounterName = request.CounterName;
    line.Log = request.LogFile;
    line.Station = request.Station;
    line.DatabaseReconnectPause = timings.DatabaseReconnectPause;
    LinePreparation prepared = PrepareLine(line);
    // Notes are printed before the refusal is looked at, so they appear even when the line cannot
    // start.
    for (const LineNote& note : prepared.Notes)
        PrintError(QStringLiteral("note: ") + NoteText(note, request));
    if (prepared.Refusal) {
        PrintError(RefusalText(*prepared.Refusal));
        return ExitCodeOf(*prepared.Refusal);
    }
    // Refers into prepared, which must live to the end of the function: the records, the database
    // and NumbersUsedUp are all reached through it. Ready may be dereferenced only after the
    // refusal test above.
    const PreparedLine& ready = *prepared.Ready;
    // A copy, since ready is const and the request's own values still have to go in.
    ProductionSetup setup = ready.Setup;
    // Without a count in the request, the value PrepareLine set stays.
    if (request.Count)
        setup.Count = static_cast<std::uint64_t>(*request.Count);
    setup.Ports = systemPorts;
    // Hands the claims over to the setup, which passes them on to the run; the local vector is not
    // used again.
    setup.Claims = std::move(claims);
    setup.Timings = timings.Station;
    for (const auto& programmer : emulated)
        setup.Emulated.push_back(programmer.get());

    // Ctrl-C, a service manager's SIGTERM and a closed terminal's SIGHUP let the
    // chips in progress end with their serial numbers logged.
    StopSignals interrupts(StopSignals::Policy::FinishInProgress);
    StatusBoard board(platform::IsTerminal(platform::Stream::Output));
    QElapsedTimer clock;
    clock.start();
    // Built after board and emulated, so it is destroyed before them. setup is moved from here and
    // must not be read below.
    ProductionRun run(std::move(setup), ready.Records(), board);
    run.Start();
    int interruptsSeen = 0;
    for (;;) {
        const int interrupted = interrupts.Requests();
        // Requests gives a running count, so each rise is acted on once. Two signals within one
        // pause take it from 0 to 2, which skips the gentle stop and goes straight to StopNow.
        if (interrupted > interruptsSeen) {
            interruptsSeen = interrupted;
            if (interrupted == 1) {
                run.Stop();
                board.Report(QStringLiteral("stopping once the chips in progress are done (Ctrl-C again: at once)"));
            } else {
                run.StopNow();
            }
        }
        // Read before drawing, so that the last drawing in the loop comes after the run was seen
        // to finish. Asked afterwards, the loop could end on a board drawn before the last
        // results.
        const bool finished = run.Finished();
        board.Draw();
        if (finished)
            break;
        // Also sets how soon a stop signal is noticed, as the count is read once a turn.
        QThread::msleep(static_cast<unsigned long>(timings.StatusRedraw.count()));
    }
    const ProductionSummary summary = run.Wait();
    // Drawn once more, now that Wait has returned and nothing is left to change the board.
    board.Draw();
    // Null when the line keeps no database records; there is no spool to flush then.
    if (DatabaseRecords* database = ready.Database())
        FlushSpool(*database);
    // Milliseconds to seconds, 90500 giving 90.5. The clock started just before the run was built,
    // and the flush above counts too.
    Print(platform::Stream::Output, board.Summary(clock.elapsed() / 1000.0));
    return ExitCodeOf(summary, ready.NumbersUsedUp());
}

} // namespace vetlis
