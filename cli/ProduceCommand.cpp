#include "ProduceCommand.h"

#include "ExitCodes.h"
#include "StatusBoard.h"
#include "StopSignals.h"
#include "platform/Terminal.h"

#include "emulator/Emulator.h"
#include "image/Crc32.h"
#include "link/PortNames.h"
#include "production/ProductionLedger.h"
#include "production/ProgrammerStation.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace vetlis {

namespace {

constexpr unsigned long RedrawMs = 100;

void PrintError(const QString& text)
{
    std::fprintf(stderr, "vetlis-cli: %s\n", text.toUtf8().constData());
}

// K emulated programmers on a production line, each with its own serial number.
std::vector<std::unique_ptr<emu::Emulator>> StartEmulatedLine(const CliRequest& request)
{
    const ChipEntry& entry = ChipEntryOf(*request.EmulatedChip);
    std::vector<std::unique_ptr<emu::Emulator>> line;
    for (int i = 0; i < request.Programmers; ++i) {
        emu::Options options;
        options.Family = request.EmulatedChip->FamilyIndex + 1;
        options.Size = entry.Size;
        options.PageSize = entry.PageSize;
        options.Paced = true;
        options.Serial[3] = static_cast<std::uint8_t>(options.Serial[3] + i);
        options.TakeOut = true;
        options.TakeOutFolder = request.TakeOutFolder.toStdString();
        line.push_back(std::make_unique<emu::Emulator>(options));
    }
    return line;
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

int ExitCodeOf(const ProductionLedger& ledger)
{
    const auto stations = ledger.Stations();
    if (std::any_of(stations.begin(), stations.end(), [](const auto& s) { return s.Lost; }))
        return ExitNoLink;
    if (std::any_of(stations.begin(), stations.end(), [](const auto& s) { return s.Failed > 0; }))
        return ExitFailed;
    return ledger.RecordsFailed() ? ExitFileOrPort : ExitDone;
}

} // namespace

int RunProduce(const CliRequest& request, const ChipParameters& chip, const MemoryImage& image)
{
    if (const QString error = SamePortTwice(request.Ports); !error.isEmpty()) {
        PrintError(error);
        return ExitUsage;
    }
    std::unique_ptr<SerialCounter> counter;
    if (request.Serial) {
        counter = std::make_unique<SerialCounter>(request.Serial->Start, request.Serial->Largest());
        if (!request.CounterFile.isEmpty()) {
            if (const QString error = counter->UseFile(request.CounterFile); !error.isEmpty()) {
                PrintError(error);
                return ExitFileOrPort;
            }
        }
    }
    std::unique_ptr<ProductionLog> log;
    if (!request.LogFile.isEmpty()) {
        log = std::make_unique<ProductionLog>();
        if (const QString error = log->Open(request.LogFile); !error.isEmpty()) {
            PrintError(error);
            return ExitFileOrPort;
        }
    }

    std::vector<std::unique_ptr<emu::Emulator>> emulated;
    QStringList ports = request.Ports;
    if (request.Emulate) {
        emulated = StartEmulatedLine(request);
        ports.clear();
        for (const auto& programmer : emulated)
            ports.append(QString::fromStdString(programmer->portPath()));
    }

    const ChipEntry& entry = ChipEntryOf(request.ChipChosen);
    const QString familyName = QString::fromUtf8(ChipFamilies()[request.ChipChosen.FamilyIndex].Name);
    ProductionLedger::Setup setup;
    setup.Count = request.Count ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*request.Count)) : std::nullopt;
    setup.Counter = counter.get();
    setup.Log = log.get();
    setup.Family = familyName.section(QLatin1Char(' '), 0, 0);
    setup.Size = QString::fromUtf8(entry.Name);
    setup.ImageCrc = Crc32(image.Image.data(), std::min({image.ImageEnd, chip.ChipSize, ImageCapacity}));
    const bool terminal = platform::IsTerminal(platform::Stream::Output);
    setup.PlainLines = !terminal;
    ProductionLedger ledger(setup);

    std::vector<StationJob> jobs;
    for (const QString& port : ports)
        jobs.push_back({ledger.AddStation(port), PortFromArgument(port), chip, &image, request.Serial});

    // Ctrl-C, a service manager's SIGTERM and a closed terminal's SIGHUP let the
    // chips in progress end with their serial numbers logged.
    StopSignals interrupts(StopSignals::Policy::FinishInProgress);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QThread>> threads;
    for (const StationJob& job : jobs) {
        threads.emplace_back(QThread::create([&job, &ledger] { RunStation(job, ledger); }));
        threads.back()->start();
    }

    StatusBoard board(ledger);
    int interruptsSeen = 0;
    for (;;) {
        const bool running = std::any_of(threads.begin(), threads.end(), [](const auto& t) { return !t->isFinished(); });
        const int interrupted = interrupts.Requests();
        if (interrupted > interruptsSeen) {
            interruptsSeen = interrupted;
            if (interrupted == 1) {
                ledger.RequestStop();
                ledger.Report(QStringLiteral("stopping once the chips in progress are done (Ctrl-C again: at once)"));
            } else {
                ledger.RequestAbort();
            }
        }
        if (terminal)
            board.Draw();
        if (!running)
            break;
        QThread::msleep(RedrawMs);
    }
    for (const auto& thread : threads)
        thread->wait();

    std::fputs(ProductionSummary(ledger, clock.elapsed() / 1000.0).toUtf8().constData(), stdout);
    std::fflush(stdout);
    return ExitCodeOf(ledger);
}

} // namespace vetlis
