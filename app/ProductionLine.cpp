/*
 * Turns the window's requests into production runs, one at a time. A start claims the ports, opens
 * the image and records on a worker thread, then returns to this object's thread to build the run,
 * which reports to the board. The board's RunOver signal leads to the teardown. A set opening_ or
 * run_ marks the phase the line is in, and a new start is ignored while either is set.
 */
#include "ProductionLine.h"

#include "ByteCount.h"
#include "DatabaseTrouble.h"
#include "FileTrouble.h"
#include "HandlerBoundary.h"
#include "MessageBoxes.h"
#include "ProductionBoard.h"
#include "ProductionWindow.h"

#include "image/FileChoice.h"
#include "link/PortClaim.h"
#include "link/PortError.h"
#include "production/FilePath.h"
#include "production/ProductionRun.h"
#include "production/setup/LineSetUp.h"

#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <filesystem>
#include <utility>

namespace vetlis {

// What the set-up came to, off the window's thread.
struct LineOpening {
    // Null unless the whole set-up succeeded; Opened goes by this and not by the refusal's text.
    std::unique_ptr<PreparedLine> Ready;
    QString Refusal;   // in the person's words; empty when Ready
    RunFacts Facts;
};

namespace {

ChipParameters ParametersOf(const ChipChoice& chip)
{
    ChipParameters parameters;
    SelectFamily(parameters, chip.FamilyIndex);
    SelectSize(parameters, chip.FamilyIndex, chip.SizeIndex);
    return parameters;
}

// The library's reason in the window's words. Looks at the files again, so it
// runs where the set-up was opened, off the window's thread.
QString RefusalText(const LineRefusal& refusal, const LineRequest& request)
{
    using Kind = LineRefusal::Kind;
    switch (refusal.What) {
    case Kind::LogIsImage:
        return QStringLiteral("Журнал %1 — это файл прошивки: журналу нужен свой файл.").arg(refusal.Path);
    case Kind::NoCounter:
        return QStringLiteral("Укажите файл счётчика: по нему ни один номер не выдаётся дважды.");
    case Kind::FieldsDoNotFit:
        // Only a lone number field can be blamed by its address, shown as at least four hex
        // digits: 256 reads 0x0100. With several numbers, a checksum or a records file, the
        // refusal's own detail has to tell which field it is.
        if (request.Fields.Numbers.size() == 1 && request.Fields.Checksums.empty() && !request.RecordsFile)
            return QStringLiteral("Серийный номер не помещается в микросхему: адрес 0x%1 и %2, объём %3.")
                .arg(request.Fields.Numbers.front().Address, 4, 16, QLatin1Char('0'))
                .arg(ByteCount(request.Fields.Numbers.front().Length), ByteCount(refusal.Number));
        return QStringLiteral("Поля не помещаются в микросхему: %1.").arg(refusal.Detail);
    // Reads the first number field, as the two used-up cases below do, so these refusals may only
    // come for a request that has one.
    case Kind::FirstNumberTooLarge:
        return QStringLiteral("Первый номер %1 не помещается в %2.")
            .arg(static_cast<qulonglong>(request.Fields.Numbers.front().Start))
            .arg(ByteCount(request.Fields.Numbers.front().Length));
    case Kind::ListUnusable:
    case Kind::ListChanged:
        return QStringLiteral("Список записей не подходит: %1.").arg(refusal.Detail);
    case Kind::DatabaseUnusable:
        return QStringLiteral("Не могу открыть базу данных %1: %2.").arg(refusal.Path, DatabaseTrouble(refusal.Detail));
    case Kind::NumbersUsedUp:
        return QStringLiteral("В базе данных кончились номера «%1»: поле в %2 заканчивается на %3.")
            .arg(refusal.Path, ByteCount(request.Fields.Numbers.front().Length))
            .arg(static_cast<qulonglong>(request.Fields.Largest()));
    case Kind::CounterUsedUp:
        return QStringLiteral("В файле счётчика %1 номера кончились: поле в %2 заканчивается на %3.")
            .arg(refusal.Path, ByteCount(request.Fields.Numbers.front().Length))
            .arg(static_cast<qulonglong>(request.Fields.Largest()));
    case Kind::CounterUnusable:
        return QStringLiteral("Не могу открыть файл счётчика %1: %2.")
            .arg(refusal.Path, WhyNotWritable(refusal.Path, QStringLiteral("его держит другой запуск линии")));
    case Kind::CounterIsLog:
        return QStringLiteral("Счётчик и журнал — один и тот же файл %1: им нужно по своему файлу.").arg(refusal.Other);
    case Kind::LogUnusable:
        return QStringLiteral("Не могу открыть журнал %1: %2.")
            .arg(refusal.Path, WhyNotWritable(refusal.Path, QStringLiteral("файл не открывается для записи")));
    // A counter about to issue 100 beside a log that already holds 120 could give out numbers a
    // second time.
    case Kind::LogAheadOfCounter:
        return QStringLiteral("В журнале %1 уже есть номер %2, а счётчик выдал бы %3: нужен счётчик, который "
                              "продолжает этот журнал.")
            .arg(refusal.Path)
            .arg(static_cast<qulonglong>(refusal.Number))
            .arg(static_cast<qulonglong>(refusal.Next));
    }
    return refusal.Detail;
}

// The image loaded and the records opened, as the window's set-up asks.
LineOpening OpenLine(const ProductionSettings& settings)
{
    // Runs on the worker thread and works from the settings alone, without touching the window.
    // Each early return leaves Ready null and gives a reason; an exception is turned into a
    // refusal by the caller.
    LineOpening opening;
    const ChipParameters chip = ParametersOf(settings.Chip);
    if (const QString trouble = ImageTrouble(settings.ImageFile); !trouble.isEmpty()) {
        opening.Refusal = trouble;
        return opening;
    }
    auto image = std::make_shared<MemoryImage>();
    const FileChoiceResult loaded = LoadImageFile(FilePath(settings.ImageFile), settings.Format, *image);
    if (loaded.Kind == ChoiceKind::LoadFailed) {
        opening.Refusal = QString::fromStdString(loaded.Explained());
        return opening;
    }
    // Any other outcome that is not a loaded file has no explanation used here and gets a general
    // message.
    if (loaded.Kind != ChoiceKind::Loaded) {
        opening.Refusal = QStringLiteral("Не могу прочитать файл прошивки %1.").arg(settings.ImageFile);
        return opening;
    }
    // Every chip the line passes holds the whole file, or none is written.
    if (loaded.FileEnd > chip.ChipSize) {
        // A file that ends exactly at the chip's size passes: 65536 bytes fit a chip of 65536,
        // 65537 are refused.
        opening.Refusal = QStringLiteral("Файл прошивки длиннее микросхемы: %1, объём %2.")
                              .arg(ByteCount(loaded.FileEnd), ByteCount(chip.ChipSize));
        return opening;
    }

    LineRequest request;
    request.Chip = settings.Chip;
    request.Image = std::move(image);
    request.ImagePath = settings.ImageFile;
    // Without numbering the request goes out with no fields, records file or counter, while the
    // log and the counter's name are still handed over.
    if (settings.Numbered) {
        FieldRequest fields;
        if (const QString error = FieldsOf(settings, fields); !error.isEmpty()) {
            opening.Refusal = QStringLiteral("Поле не подходит: %1.").arg(error);
            return opening;
        }
        request.Fields = fields.Fields;
        request.RecordsFile = fields.RecordsFile;
        request.Counter = settings.CounterFile;
    }
    request.Log = settings.LogFile;
    request.CounterName = settings.CounterName;
    LinePreparation prepared = PrepareLine(request);
    if (prepared.Refusal) {
        opening.Refusal = RefusalText(*prepared.Refusal, request);
        return opening;
    }
    // The facts below are read through opening.Ready, since prepared.Ready is empty after this
    // move.
    opening.Ready = std::move(prepared.Ready);
    opening.Facts.ImageName = QFileInfo(settings.ImageFile).fileName();
    opening.Facts.ImageCrc = opening.Ready->ImageCrc;
    opening.Facts.NextSerial = opening.Ready->NextSerial();
    return opening;
}

} // namespace

ProductionLine::ProductionLine(ProductionWindow& window, ProductionBoard& board, const StationTimings& timings)
    : window_(window), board_(board), timings_(timings)
{
    connect(&window_, &ProductionWindow::StartRequested, this, [this] { AtHandlerBoundary([this] { Start(); }); });
    connect(&window_, &ProductionWindow::StopRequested, this, [this] { Stop(); });
    connect(&window_, &ProductionWindow::StopNowRequested, this, [this] { StopNow(); });
    connect(&window_, &ProductionWindow::HoldRequested, this, [this](bool held) { Hold(held); });
    connect(&window_, &ProductionWindow::ProgrammerAccepted, this, [this](int station) {
        if (run_)
            run_->AcceptProgrammer(station);
    });
    connect(&window_, &ProductionWindow::StationPauseRequested, this,
            [this](int station, bool paused) { PauseStation(station, paused); });
    // The end of a run arrives through the board's take and not straight from a station, so the
    // last results are on the board before the run is destroyed.
    connect(&board_, &ProductionBoard::RunOver, this, [this] { RunOver(); });
}

// A set-up still opening is waited for: a database's connect gives up within seconds.
ProductionLine::~ProductionLine()
{
    // The run goes first because it works with the records that prepared_ owns.
    run_.reset();
    if (opening_)
        opening_->wait();
}

void ProductionLine::Start()
{
    // opening_ covers the time before run_ exists, so a second click during a slow set-up starts
    // nothing.
    if (run_ || opening_)
        return;
    const QList<PortChoice> ports = window_.ChosenPorts();
    if (ports.isEmpty()) {
        ShowRussianBox(QStringLiteral("Отметьте программаторы, на которых работать."), BoxKind::Error);
        return;
    }
    // A port another job of the tool has refuses the line before anything of it is opened.
    std::vector<std::shared_ptr<const PortClaim>> claims;
    // Claims gather in a local vector. If the third port is taken, the exception leaves claims_ as
    // it was, and the two claims already made go with the vector. An emulated port gets a null
    // claim, which keeps the list in step with the ports.
    try {
        for (const PortChoice& port : ports)
            claims.push_back(emulated_.value(port.SystemName) ? nullptr
                                                              : std::make_shared<const PortClaim>(port.SystemName, port.Label));
    } catch (const PortError& error) {
        ShowRussianBox(QString::fromStdString(error.what()), BoxKind::Error);
        return;
    }
    claims_ = std::move(claims);
    // Copied here on the window's thread; what the person changes while the set-up opens does not
    // reach the worker.
    const ProductionSettings settings = window_.Settings();
    // Shared between the worker that fills it and the finished handler that empties it, so it
    // lives as long as either needs it.
    auto opened = std::make_shared<LineOpening>();
    opening_.reset(QThread::create([settings, opened] {
        try {
            *opened = OpenLine(settings);
        } catch (const std::exception& error) {
            // An exception must not leave the thread's function, as that would end the program. It
            // becomes a refusal, shown like the others.
            opened->Ready.reset();
            opened->Refusal = QString::fromLocal8Bit(error.what());
        }
    }));
    // With this object as context the handler runs on its thread, not on the worker, and only
    // after the worker's last write to the result. Connected before the start, so even a very
    // short opening is noticed.
    connect(opening_.get(), &QThread::finished, this,
            [this, opened, ports, rejects = settings.PauseAfterRejects] {
                AtHandlerBoundary([&] { Opened(std::move(*opened), ports, rejects); });
            });
    openingCancelled_ = false;
    board_.SetLine(LineState::Opening);
    opening_->start();
}

void ProductionLine::Opened(LineOpening opened, const QList<PortChoice>& ports, int pauseAfterRejects)
{
    // The finished signal comes just before the thread has really ended, so it is waited for
    // before the object is destroyed.
    opening_->wait();
    opening_.reset();
    // An opening cannot be broken off midway; a stop only sets the flag, and the result is dropped
    // here. What was opened is released with the local object on return.
    if (openingCancelled_) {
        claims_.clear();
        board_.SetLine(LineState::Idle);
        return;
    }
    if (!opened.Ready) {
        // The claims are given up and the line is idle before the box appears, since the box
        // blocks here until it is answered.
        claims_.clear();
        board_.SetLine(LineState::Idle);
        ShowRussianBox(opened.Refusal, BoxKind::Error);
        return;
    }
    // Kept in the member before the run is built, because the run is given its records. The setup
    // is a copy, so the prepared one stays unchanged.
    prepared_ = std::move(opened.Ready);
    ProductionSetup setup = prepared_->Setup;
    setup.Timings = timings_;
    setup.PauseAfterRejects = pauseAfterRejects;
    setup.Claims = claims_;
    QHash<QString, QString> labels;
    for (const PortChoice& port : ports) {
        // Ports, Emulated and Claims run in parallel, one entry for each chosen port in the same
        // order. For a real COM3 and an emulated COM5 the claims are one claim and one null.
        setup.Ports.append(port.SystemName);
        setup.Emulated.push_back(emulated_.value(port.SystemName));
        labels.insert(port.SystemName, port.Label);
    }
    // Must come before the run starts: it drops waiting reports and clears the tiles, and it sets
    // the labels by which StationAdded names them.
    board_.RunStarting(labels, opened.Facts);
    run_ = std::make_unique<ProductionRun>(std::move(setup), prepared_->Records(), board_);
    board_.SetLine(LineState::Running);
    run_->Start();
}

void ProductionLine::Stop()
{
    if (opening_) {
        // There is no run to stop yet; Opened reads the flag once the worker is done, and the line
        // shows as stopping until then.
        openingCancelled_ = true;
        board_.SetLine(LineState::Stopping);
        return;
    }
    if (!run_)
        return;
    run_->Stop();
    // Only asked to stop: run_ stays set, and new starts stay refused, until RunOver.
    board_.SetLine(LineState::Stopping);
}

void ProductionLine::StopNow()
{
    // Nothing has touched a chip yet, so stopping at once is the same as cancelling the opening.
    if (opening_)
        return Stop();
    if (!run_)
        return;
    run_->StopNow();
    board_.SetLine(LineState::Stopping);
}

void ProductionLine::Hold(bool held)
{
    // A hold asked for without a run, during an opening too, is dropped and not remembered for the
    // next one. The same goes for pausing a station.
    if (run_)
        run_->Hold(held);
}

void ProductionLine::PauseStation(int station, bool paused)
{
    if (run_)
        run_->PauseStation(station, paused);
}

// The counter file stays locked, the log and the database open only while a run uses them.
void ProductionLine::RunOver()
{
    if (!run_)
        return;
    // The order matters: the run goes while its records still exist, and the line's hold on the
    // ports is given up after both. Idle is announced last, so a start made in answer to it finds
    // run_ empty and the claims released.
    run_.reset();
    prepared_.reset();
    claims_.clear();
    board_.SetLine(LineState::Idle);
}

} // namespace vetlis
