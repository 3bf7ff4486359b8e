#include "ProduceCommand.h"

#include "ExitCodes.h"
#include "StatusBoard.h"
#include "StopSignals.h"
#include "platform/Terminal.h"

#include "image/Crc32.h"
#include "production/FileRecords.h"
#include "production/ProductionLog.h"
#include "production/ProductionRun.h"
#include "production/SerialCounter.h"
#include "production/database/ConnectionText.h"
#include "production/database/DatabaseRecords.h"

#include "emulator/EmulatedProgrammers.h"
#include "link/PortNames.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace vetlis {

namespace {

constexpr unsigned long RedrawMs = 100;
// Fewer numbers than a shift or two uses are worth a word at the start.
constexpr std::uint64_t NumbersLeftWarning = 1000;

void PrintError(const QString& text)
{
    std::fprintf(stderr, "vetlis-cli: %s\n", text.toUtf8().constData());
}

// Two names of one device (a link and the device it leads to) would put two
// lines on one programmer; the reason when they do.
QString SamePortTwice(const QStringList& ports)
{
    QStringList devices;
    for (const QString& port : ports) {
        const QString device = PortFromArgument(port);
        const QString real = QFileInfo(device).canonicalFilePath();
        const QString key = real.isEmpty() ? device : real;
        if (const qsizetype earlier = devices.indexOf(key); earlier >= 0)
            return QStringLiteral("%1 and %2 are one port").arg(ports[earlier], port);
        devices.append(key);
    }
    return {};
}

// The database named by --counter or --log, if either names one.
// What the records and the status board call the emulated programmers.
QStringList EmulatedPortNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(QStringLiteral("emulated-%1").arg(i));
    return names;
}

QString DatabaseOf(const CliRequest& request)
{
    for (const QString& text : {request.CounterFile, request.LogFile})
        if (LooksLikeDatabase(text))
            return text;
    return {};
}

QString StationName(const CliRequest& request)
{
    return request.Station.isEmpty() ? QSysInfo::machineHostName() : request.Station;
}

// With a database the numbers and every chip's row live there; a station that
// cannot use it at the start does not start.
std::unique_ptr<DatabaseRecords> OpenDatabase(const CliRequest& request, const QString& connection,
                                              std::uint32_t imageCrc)
{
    DatabaseSetup setup;
    setup.Connection = connection;
    setup.NumberSpace = request.CounterName;
    if (request.Serial) {
        setup.Start = request.Serial->Start;
        setup.Largest = request.Serial->Largest();
        setup.Layout = NumberSpaceLayout{request.Serial->Address, request.Serial->Length, request.Serial->BigEndian,
                                         imageCrc};
    }
    setup.Host = StationName(request);
    auto records = std::make_unique<DatabaseRecords>(setup);
    if (const QString error = records->Open(); !error.isEmpty()) {
        PrintError(QStringLiteral("the database %1 cannot be used: %2").arg(DescribeConnection(connection), error));
        return nullptr;
    }
    for (const QString& note : records->Notes())
        PrintError(QStringLiteral("note: ") + note);
    return records;
}

// Outcomes kept on this PC while the database was away are written now if it
// answers; what stays is said, and written by the next start.
void FlushSpool(DatabaseRecords& records)
{
    QString error;
    const int left = records.FlushSpool(error);
    if (left < 0)
        PrintError(error);
    else if (left > 0)
        PrintError(QStringLiteral("note: %1 outcomes wait in %2 for the database; the next start writes them")
                       .arg(left)
                       .arg(records.SpoolPath()));
}

// A field with no number left is a line's planned end, not a broken file.
bool NumbersUsedUp(const SerialCounter* counter, DatabaseRecords* database)
{
    if (counter)
        return counter->UsedUp();
    return database && database->NumbersLeft() == std::uint64_t{0};
}

void NoteNumbersLeft(std::uint64_t left, const SerialField& field)
{
    if (left < NumbersLeftWarning)
        PrintError(QStringLiteral("note: only %1 serial numbers are left in the field of %2 bytes (the last is %3)")
                       .arg(static_cast<qulonglong>(left))
                       .arg(field.Length)
                       .arg(static_cast<qulonglong>(field.Largest())));
}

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

int RunProduce(const CliRequest& request, const ChipParameters& chip, const MemoryImage& image)
{
    if (const QString error = SamePortTwice(request.Ports); !error.isEmpty()) {
        PrintError(error);
        return ExitUsage;
    }
    // A log line appended to the image would go into the next run's chips.
    const QString imagePath = QFileInfo(request.Files[0]).canonicalFilePath();
    if (!request.LogFile.isEmpty() && QFileInfo(request.LogFile).canonicalFilePath() == imagePath) {
        PrintError(QStringLiteral("%1 is the image: the log needs a file of its own").arg(request.LogFile));
        return ExitFileOrPort;
    }
    if (!request.TakeOutFolder.isEmpty() && !QFileInfo(request.TakeOutFolder).isDir()) {
        PrintError(QStringLiteral("%1 is no folder: the chips taken out cannot be kept there").arg(request.TakeOutFolder));
        return ExitFileOrPort;
    }
    std::vector<std::unique_ptr<emu::InProcessProgrammer>> emulated;
    QStringList ports = request.Ports;
    if (request.Emulate) {
        emulated = emu::MakeProductionLine(*request.EmulatedChip, request.Programmers,
                                           request.TakeOutFolder.toStdString());
        ports = EmulatedPortNames(request.Programmers);
    }
    QStringList systemPorts;
    for (const QString& port : ports)
        systemPorts.append(PortFromArgument(port));

    const std::uint32_t imageCrc = Crc32(image.Image.data(), std::min({image.ImageEnd, chip.ChipSize, ImageCapacity}));
    const QString database = DatabaseOf(request);
    std::unique_ptr<DatabaseRecords> databaseRecords;
    if (!database.isEmpty() && !(databaseRecords = OpenDatabase(request, database, imageCrc)))
        return ExitFileOrPort;
    if (databaseRecords && request.Serial) {
        if (NumbersUsedUp(nullptr, databaseRecords.get())) {
            PrintError(QStringLiteral("no serial numbers left in the number space \"%1\": the field of %2 bytes ends "
                                      "at %3")
                           .arg(request.CounterName)
                           .arg(request.Serial->Length)
                           .arg(static_cast<qulonglong>(request.Serial->Largest())));
            return ExitNumbersUsedUp;
        }
        if (const std::optional<std::uint64_t> left = databaseRecords->NumbersLeft())
            NoteNumbersLeft(*left, *request.Serial);
    }
    std::unique_ptr<SerialCounter> counter;
    if (request.Serial && !databaseRecords) {
        // Serial numbers always come from a file that outlives the run.
        const QString counterFile = request.CounterFile;
        counter = std::make_unique<SerialCounter>(request.Serial->Start, request.Serial->Largest());
        if (const QString error = counter->UseFile(counterFile); !error.isEmpty()) {
            PrintError(error);
            return counter->UsedUp() ? ExitNumbersUsedUp : ExitFileOrPort;
        }
        if (counter->Existed() && counter->Next() != request.Serial->Start)
            PrintError(QStringLiteral("note: %1 holds %2, which comes next; START %3 is not used")
                           .arg(counterFile)
                           .arg(static_cast<qulonglong>(counter->Next()))
                           .arg(static_cast<qulonglong>(request.Serial->Start)));
        // UseFile refuses a counter past the field's largest number.
        NoteNumbersLeft(request.Serial->Largest() - counter->Next() + 1, *request.Serial);
        if (!request.LogFile.isEmpty() && counter->IsReachedAs(request.LogFile)) {
            PrintError(QStringLiteral("%1 and %2 are one file: the counter and the log need a file each")
                           .arg(counterFile, request.LogFile));
            return ExitFileOrPort;
        }
    }
    std::unique_ptr<ProductionLog> log;
    if (!request.LogFile.isEmpty() && !databaseRecords) {
        log = std::make_unique<ProductionLog>();
        if (const QString error = log->Open(request.LogFile); !error.isEmpty()) {
            PrintError(error);
            return ExitFileOrPort;
        }
    }

    const ChipEntry& entry = ChipEntryOf(request.ChipChosen);
    ProductionSetup setup;
    setup.Chip = chip;
    setup.Family = QString::fromLatin1(FamilyDigits(request.ChipChosen.FamilyIndex));
    setup.Size = QString::fromUtf8(entry.Name);
    setup.Image = std::make_shared<const MemoryImage>(image);
    setup.Serial = request.Serial;
    if (request.Count)
        setup.Count = static_cast<std::uint64_t>(*request.Count);

    ChipRecord product;
    product.Family = setup.Family;
    product.Size = setup.Size;
    product.ImageCrc = imageCrc;
    FileRecords fileRecords(counter.get(), log.get(), product);
    if (const QString error = databaseRecords ? QString() : fileRecords.Check(); !error.isEmpty()) {
        PrintError(error);
        return ExitFileOrPort;
    }
    ProductionRecords* records = databaseRecords ? static_cast<ProductionRecords*>(databaseRecords.get()) : &fileRecords;
    setup.Ports = systemPorts;
    setup.Station = StationName(request);
    for (const auto& programmer : emulated)
        setup.Emulated.push_back(programmer.get());

    // Ctrl-C, a service manager's SIGTERM and a closed terminal's SIGHUP let the
    // chips in progress end with their serial numbers logged.
    StopSignals interrupts(StopSignals::Policy::FinishInProgress);
    StatusBoard board(platform::IsTerminal(platform::Stream::Output));
    QElapsedTimer clock;
    clock.start();
    ProductionRun run(std::move(setup), records, board);
    run.Start();
    int interruptsSeen = 0;
    for (;;) {
        const int interrupted = interrupts.Requests();
        if (interrupted > interruptsSeen) {
            interruptsSeen = interrupted;
            if (interrupted == 1) {
                run.Stop();
                board.Report(QStringLiteral("stopping once the chips in progress are done (Ctrl-C again: at once)"));
            } else {
                run.StopNow();
            }
        }
        const bool finished = run.Finished();
        board.Draw();
        if (finished)
            break;
        QThread::msleep(RedrawMs);
    }
    const ProductionSummary summary = run.Wait();
    board.Draw();
    if (databaseRecords)
        FlushSpool(*databaseRecords);
    std::fputs(board.Summary(clock.elapsed() / 1000.0).toUtf8().constData(), stdout);
    std::fflush(stdout);
    return ExitCodeOf(summary, NumbersUsedUp(counter.get(), databaseRecords.get()));
}

} // namespace vetlis
