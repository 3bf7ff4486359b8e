#include "ProductionLine.h"

#include "FileTrouble.h"
#include "HandlerBoundary.h"
#include "MessageBoxes.h"
#include "ProductionBoard.h"
#include "ProductionWindow.h"

#include "image/Crc32.h"
#include "image/FileChoice.h"
#include "production/DatabaseLikeText.h"
#include "production/FileRecords.h"
#include "production/ProductionLog.h"
#include "production/ProductionRun.h"
#include "production/SerialCounter.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace vetlis {

namespace {

std::filesystem::path PathOf(const QString& name)
{
    return std::filesystem::path(name.toStdU16String());
}

ChipParameters ParametersOf(const ChipChoice& chip)
{
    ChipParameters parameters;
    SelectFamily(parameters, chip.FamilyIndex);
    SelectSize(parameters, chip.FamilyIndex, chip.SizeIndex);
    return parameters;
}

} // namespace

ProductionLine::ProductionLine(ProductionWindow& window, ProductionBoard& board, const StationTimings& timings)
    : window_(window), board_(board), timings_(timings)
{
    connect(&window_, &ProductionWindow::StartRequested, this, [this] { AtHandlerBoundary([this] { Start(); }); });
    connect(&window_, &ProductionWindow::StopRequested, this, [this] { Stop(); });
    connect(&window_, &ProductionWindow::StopNowRequested, this, [this] { StopNow(); });
    connect(&window_, &ProductionWindow::HoldRequested, this, [this](bool held) { Hold(held); });
    connect(&window_, &ProductionWindow::StationPauseRequested, this,
            [this](int station, bool paused) { PauseStation(station, paused); });
    connect(&board_, &ProductionBoard::RunOver, this, [this] { RunOver(); });
}

ProductionLine::~ProductionLine()
{
    run_.reset();
}

void ProductionLine::Start()
{
    if (run_)
        return;
    if (const QString refusal = Prepare(); !refusal.isEmpty()) {
        Release();
        ShowRussianBox(refusal, BoxKind::Error);
        return;
    }
    board_.SetLine(LineState::Running);
    run_->Start();
}

QString ProductionLine::Prepare()
{
    const QList<PortChoice> ports = window_.ChosenPorts();
    if (ports.isEmpty())
        return QStringLiteral("Отметьте программаторы, на которых работать.");
    const ProductionSettings settings = window_.Settings();
    const ChipParameters chip = ParametersOf(settings.Chip);

    if (const QString trouble = ImageTrouble(settings.ImageFile); !trouble.isEmpty())
        return trouble;
    auto image = std::make_shared<MemoryImage>();
    const FileChoiceResult loaded = LoadImageFile(PathOf(settings.ImageFile), settings.Format, *image);
    if (loaded.Kind == ChoiceKind::LoadFailed)
        return QString::fromStdString(loaded.Message);
    if (loaded.Kind != ChoiceKind::Loaded)
        return QStringLiteral("Не могу прочитать файл прошивки %1.").arg(settings.ImageFile);
    // Every chip the line passes holds the whole file, or none is written.
    if (loaded.FileEnd > chip.ChipSize)
        return QStringLiteral("Файл прошивки длиннее микросхемы: %1 байт, объём %2 байт.")
            .arg(static_cast<qulonglong>(loaded.FileEnd))
            .arg(chip.ChipSize);

    // Connection settings, typo or not, never become a file of that name that
    // counts from the first number beside every PC with the same text.
    for (const auto& [field, text] : {std::pair{QStringLiteral("счётчика"), settings.CounterFile},
                                      std::pair{QStringLiteral("журнала"), settings.LogFile}})
        if (LooksLikeDatabase(text))
            return QStringLiteral("В поле %1 не имя файла, а подключение к базе данных: окно ведёт номера и журнал "
                                  "только в файлах (базу данных принимает vetlis-cli produce).")
                .arg(field);

    ProductionSetup setup;
    std::optional<SerialField> serial;
    QString counterFile;
    if (settings.Numbered) {
        serial = SerialField{settings.SerialAddress, settings.SerialWidth, settings.FirstSerial,
                             settings.SerialBigEndian};
        if (serial->End() > chip.ChipSize)
            return QStringLiteral("Серийный номер не помещается в микросхему: адрес 0x%1 и %2 байт, объём %3 байт.")
                .arg(serial->Address, 4, 16, QLatin1Char('0'))
                .arg(serial->Length)
                .arg(chip.ChipSize);
        if (serial->Start > serial->Largest())
            return QStringLiteral("Первый номер %1 не помещается в %2 байт.")
                .arg(static_cast<qulonglong>(serial->Start))
                .arg(serial->Length);
        // Never found by the log's name: a new log name would start the numbers again.
        counterFile = settings.CounterFile;
        if (counterFile.isEmpty())
            return QStringLiteral("Укажите файл счётчика: по нему ни один номер не выдаётся дважды.");
        counter_ = std::make_unique<SerialCounter>(serial->Start, serial->Largest());
        if (const QString error = counter_->UseFile(counterFile); !error.isEmpty())
            return QStringLiteral("Не могу открыть файл счётчика %1: %2.").arg(counterFile, WhyNotWritable(counterFile, QStringLiteral("его держит другой запуск линии")));
    }
    if (!settings.LogFile.isEmpty()) {
        // Each would overwrite the other: the counter's number the log's lines.
        if (counter_ && counter_->IsReachedAs(settings.LogFile))
            return QStringLiteral("Счётчик и журнал — один и тот же файл %1: им нужно по своему файлу.")
                .arg(settings.LogFile);
        log_ = std::make_unique<ProductionLog>();
        if (const QString error = log_->Open(settings.LogFile); !error.isEmpty())
            return QStringLiteral("Не могу открыть журнал %1: %2.").arg(settings.LogFile, WhyNotWritable(settings.LogFile, QStringLiteral("файл не открывается для записи")));
    }

    setup.Chip = chip;
    setup.Family = QString::fromLatin1(FamilyDigits(settings.Chip.FamilyIndex));
    setup.Size = QString::fromUtf8(ChipEntryOf(settings.Chip).Name);
    setup.Image = std::move(image);
    setup.Serial = serial;
    setup.Timings = timings_;
    setup.PauseAfterRejects = settings.PauseAfterRejects;
    QHash<QString, QString> labels;
    for (const PortChoice& port : ports) {
        setup.Ports.append(port.SystemName);
        setup.Emulated.push_back(emulated_.value(port.SystemName));
        labels.insert(port.SystemName, port.Label);
    }

    RunFacts facts;
    facts.ImageName = QFileInfo(settings.ImageFile).fileName();
    facts.ImageCrc = Crc32(setup.Image->Image.data(), std::min({setup.Image->ImageEnd, chip.ChipSize, ImageCapacity}));
    if (counter_)
        facts.NextSerial = counter_->Next();
    if (counter_ || log_) {
        ChipRecord product;
        product.Family = setup.Family;
        product.Size = setup.Size;
        product.ImageCrc = facts.ImageCrc;
        records_ = std::make_unique<FileRecords>(counter_.get(), log_.get(), product);
        if (const QString error = records_->Check(); !error.isEmpty())
            return error;
    }
    board_.RunStarting(labels, facts);
    run_ = std::make_unique<ProductionRun>(std::move(setup), records_.get(), board_);
    return {};
}

void ProductionLine::Stop()
{
    if (!run_)
        return;
    run_->Stop();
    board_.SetLine(LineState::Stopping);
}

void ProductionLine::StopNow()
{
    if (!run_)
        return;
    run_->StopNow();
    board_.SetLine(LineState::Stopping);
}

void ProductionLine::Hold(bool held)
{
    if (run_)
        run_->Hold(held);
}

void ProductionLine::PauseStation(int station, bool paused)
{
    if (run_)
        run_->PauseStation(station, paused);
}

void ProductionLine::RunOver()
{
    if (!run_)
        return;
    Release();
    board_.SetLine(LineState::Idle);
}

// The counter file stays locked and the log open only while a run uses them.
void ProductionLine::Release()
{
    run_.reset();
    records_.reset();
    log_.reset();
    counter_.reset();
}

} // namespace vetlis
