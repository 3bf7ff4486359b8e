#include "MainWindow.h"

#include "AppIcon.h"
#include "AppState.h"
#include "EnterKey.h"
#include "FormLook.h"
#include "HandlerBoundary.h"
#include "HelpWindow.h"
#include "ListItemHeight.h"
#include "ListWheel.h"
#include "MessageBoxes.h"
#include "DemoProgrammer.h"
#include "PortComboBox.h"
#include "ui_MainWindow.h"

#include "chip/Messages.h"
#include "chip/Operations.h"
#include "image/ImageFormat.h"
#include "production/FilePath.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace vetlis {

namespace {

constexpr int FormFontPixels = 11;
constexpr int SymbolButtonFontPixels = 21;
constexpr int ListItemPixels = 13;
constexpr int IntelHexItem = 0;
constexpr int PlainBinaryItem = 1;

const QString MsgStopToClose = QStringLiteral("Операция не закончена. Остановить её и закрыть окно?");
const QString MsgStopWriteToClose = QStringLiteral(
    "Запись не закончена: остановленная, она оставит микросхему записанной не до конца. Остановить её и закрыть окно?");
const QString MsgEndedClose = QStringLiteral("Операция закончена. Закрыть окно?");
const QString MsgLooksLikeHex =
    QStringLiteral("Файл записан в формате Intel HEX, а выбран формат «Plain binary»: загруженный так, "
                   "он будет записан в микросхему как текст. Загрузить его как Intel HEX?");

} // namespace

MainWindow::MainWindow(AppState& state, PortFinder findPorts, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MainWindow>()), state_(state), findPorts_(std::move(findPorts)),
      ports_(findPorts_())
{
    ui->setupUi(this);
    MakeFixedSizeWindow(*this);
    UseFormFont(*this, FormFontPixels);
    SetFontPixelSize(*ui->identifyButton, SymbolButtonFontPixels);
    SetFontPixelSize(*ui->helpButton, SymbolButtonFontPixels);
    for (QComboBox* list : std::initializer_list<QComboBox*>{ui->portList, ui->familyList, ui->sizeList, ui->formatList})
        SetListItemHeight(*list, ListItemPixels);
    FillPortList(ports_.value(0).SystemName);
    setWindowIcon(ApplicationIcon());
    LetEnterPressButtons(*this);
    ListsTurnOnlyWithFocus(*this);
    help_ = std::make_unique<HelpWindow>(this);
    help_->setWindowIcon(windowIcon());
    ConnectHandlers();
    ui->portList->setFocus();
    operations_ = std::make_unique<OperationThread>(state_.port);
    connect(operations_.get(), &OperationThread::Finished, this,
            [this](const QString& error) { OperationFinished(error); });
}

MainWindow::~MainWindow()
{
    // Its messages come here while it ends, so the window stays until then.
    if (running_)
        running_->RequestStop();
    while (running_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void MainWindow::ConnectHandlers()
{
    // activated, not currentIndexChanged: only a choice the person makes is a
    // change; selecting an item from code is not.
    connect(ui->portList, &QComboBox::activated, this, [this] { PortChosen(); });
    connect(ui->portList, &PortComboBox::AboutToOpen, this, [this] { RefreshPortList(); });
    connect(ui->familyList, &QComboBox::activated, this, [this] { FamilyChosen(); });
    connect(ui->sizeList, &QComboBox::activated, this, [this] { SizeChosen(); });
    connect(ui->formatList, &QComboBox::activated, this, [this] { FormatChosen(); });
    connect(ui->chooseFileButton, &QPushButton::clicked, this, [this] { ChooseFileClicked(); });
    connect(ui->identifyButton, &QPushButton::clicked, this, [this] { IdentifyClicked(); });
    connect(ui->writeButton, &QPushButton::clicked, this, [this] { WriteClicked(); });
    connect(ui->helpButton, &QPushButton::clicked, this, [this] { HelpClicked(); });
    connect(ui->compareButton, &QPushButton::clicked, this, [this] { CompareClicked(); });
    connect(ui->readButton, &QPushButton::clicked, this, [this] { ReadClicked(); });
}

void MainWindow::showEvent(QShowEvent* event)
{
    // The defaults go in place once, when the window first appears, which is
    // when it first becomes active. Coming back from the help window must not
    // undo the person's choice of port, chip and format; and a window manager
    // that does not hand a new window the focus must not leave them unset.
    if (!defaultsInPlace_) {
        defaultsInPlace_ = true;
        CentreOnScreen(*this);
        PutDefaultsInPlace();
    }
    QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Stopped, the operation's wait for the programmer ends at once, the chip is
    // deselected, and the window closes once it has ended. A window gone while
    // the process writes on would leave the port held by a program nobody can
    // see. Stopping leaves a chip half written, so only the person's yes stops it.
    if (running_ && !closeWhenIdle_) {
        const auto question = [this] {
            if (!running_)
                return MsgEndedClose;
            return runningKind_ == OperationKind::Write ? MsgStopWriteToClose : MsgStopToClose;
        };
        if (ShowBox(question(), BoxKind::Question, question) != BoxAnswer::Yes) {
            event->ignore();
            return;
        }
        // It may have ended while the question was up: then the window closes now.
        if (running_) {
            running_->RequestStop();
            closeWhenIdle_ = true;
            event->ignore();
            return;
        }
    } else if (running_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::PutDefaultsInPlace()
{
    AtHandlerBoundary([this] {
        ui->portList->setCurrentIndex(0);
        state_.port.SetPortName(ChosenPortName(), ChosenPortLabel());
        ui->familyList->setCurrentIndex(startChip_.FamilyIndex);
        FamilyChosen();
        ui->sizeList->setCurrentIndex(startChip_.SizeIndex);
        SizeChosen();
        ui->writeButton->setEnabled(false);
        ui->compareButton->setEnabled(false);
        ui->readButton->setEnabled(false);
        ui->formatList->setCurrentIndex(PlainBinaryItem);
    });
}

void MainWindow::PortChosen()
{
    // A running operation keeps the port it began with; the next one takes the
    // new choice at its click.
    AtHandlerBoundary([this] {
        if (!state_.busy.Busy)
            state_.port.SetPortName(ChosenPortName(), ChosenPortLabel());
    });
}

void MainWindow::FamilyChosen()
{
    AtHandlerBoundary([this] {
        SelectFamily(state_.chip, ui->familyList->currentIndex());
        FillSizeList();
    });
}

void MainWindow::SizeChosen()
{
    AtHandlerBoundary([this] {
        SelectSize(state_.chip, ui->familyList->currentIndex(), ui->sizeList->currentIndex());
    });
}

void MainWindow::FillSizeList()
{
    ui->sizeList->clear();
    for (const ChipEntry& entry : ChipSizes(ui->familyList->currentIndex()))
        ui->sizeList->addItem(QString::fromUtf8(entry.Name));
    ui->sizeList->setCurrentIndex(0);
}

void MainWindow::FormatChosen()
{
    AtHandlerBoundary([this] {
        fileDialog_.FilterIndex = ui->formatList->currentIndex() + 1;
        // The image always stands for the chosen file read in the format the
        // list shows: a write or compare must never use bytes loaded in the
        // other one.
        if (!state_.busy.Busy && state_.file.FileReady && !state_.file.FileIsNew && !shownFile_.isEmpty())
            ReloadShownFile();
    });
}

void MainWindow::ChooseFileClicked()
{
    AtHandlerBoundary([this] {
        if (state_.busy.Busy)
            return;
        if (!fileDialog_.Choose(this))
            return;
        const QString fileName = fileDialog_.FileName;
        if (FormatFromListIndex(ui->formatList->currentIndex()) == ImageFormat::PlainBinary
            && HoldsIntelHex(FilePath(fileName)) && ShowBox(MsgLooksLikeHex, BoxKind::Question) == BoxAnswer::Yes) {
            ui->formatList->setCurrentIndex(IntelHexItem);
            fileDialog_.FilterIndex = IntelHexItem + 1;
        }
        const FileChoiceResult result =
            ChooseFile(FilePath(fileName), FormatFromListIndex(ui->formatList->currentIndex()),
                       state_.image, state_.file);
        if (result.showsName()) {
            ui->fileNameLabel->ShowPath(fileName);
            shownFile_ = fileName;
        }
        switch (result.Kind) {
        case ChoiceKind::Loaded:
            ui->writeButton->setEnabled(true);
            ui->compareButton->setEnabled(true);
            ui->readButton->setEnabled(true);
            break;
        case ChoiceKind::NewTarget:
            ui->readButton->setEnabled(true);
            break;
        case ChoiceKind::CannotOpen:
            ShowBox(MsgCannotOpen, BoxKind::Error);
            break;
        case ChoiceKind::LoadFailed:
            ShowBox(QString::fromStdString(result.Explained()), BoxKind::Error);
            break;
        }
    });
}

void MainWindow::ReloadShownFile()
{
    // Read again as a choice of the same file would, but a file gone meanwhile is
    // not created anew as a read target.
    const FileChoiceResult result =
        ReloadFile(FilePath(shownFile_), FormatFromListIndex(ui->formatList->currentIndex()), state_.image, state_.file);
    switch (result.Kind) {
    case ChoiceKind::Loaded:
    case ChoiceKind::NewTarget:
        break;
    case ChoiceKind::CannotOpen:
        // The image holds the file as the other format read it: nothing to
        // write or compare until a file is chosen again.
        ui->writeButton->setEnabled(false);
        ui->compareButton->setEnabled(false);
        ShowBox(MsgCannotOpen, BoxKind::Error);
        break;
    case ChoiceKind::LoadFailed:
        ShowBox(QString::fromStdString(result.Explained()), BoxKind::Error);
        break;
    }
}

void MainWindow::IdentifyClicked()
{
    RunOperation(OperationKind::Identify, ui->identifyButton,
                 [](Programmer& programmer, const ChipParameters&, OperationUi& voice) {
                     return IdentifyProgrammer(programmer, voice);
                 });
}

void MainWindow::WriteClicked()
{
    RunOperation(OperationKind::Write, ui->writeButton,
                 [&image = state_.image](Programmer& programmer, const ChipParameters& chip, OperationUi& voice) {
                     return WriteChip(programmer, chip, image, voice);
                 });
}

void MainWindow::CompareClicked()
{
    RunOperation(OperationKind::Compare, ui->compareButton,
                 [&image = state_.image](Programmer& programmer, const ChipParameters& chip, OperationUi& voice) {
                     return CompareChip(programmer, chip, image, voice);
                 });
}

void MainWindow::ReadClicked()
{
    const std::filesystem::path target = FilePath(fileDialog_.FileName);
    const ReplaceTarget replace = state_.file.HoldsNewTarget(target) ? ReplaceTarget::WithoutAsking
                                                                     : ReplaceTarget::AskFirst;
    // The format list is out of reach while the read runs: the one it shows at
    // the click is the one the chip is saved in.
    const ImageFormat format = FormatFromListIndex(ui->formatList->currentIndex());
    RunOperation(
        OperationKind::Read, ui->readButton,
        [&image = state_.image, target, replace, format](Programmer& programmer, const ChipParameters& chip,
                                                        OperationUi& voice) {
            return ReadChip(programmer, chip, image, target, replace, [format] { return format; }, voice);
        },
        [this](Outcome outcome) {
            if (outcome == Outcome::Done)
                state_.file.TargetSaved();
        });
}

void MainWindow::HelpClicked()
{
    AtHandlerBoundary([this] {
        // A help window already open stays where it is, not brought forward.
        if (help_->isVisible())
            return;
        help_->show();
        help_->activateWindow();
    });
}

void MainWindow::RunOperation(OperationKind kind, QWidget* button, Operation operation,
                              std::function<void(Outcome)> done)
{
    AtHandlerBoundary([&] {
        auto guard = std::make_unique<OperationGuard>(kind, state_.busy, state_.file, Buttons());
        if (!guard->Entered())
            return;
        guard_ = std::move(guard);
        runningKind_ = kind;
        HoldChoices(true);
        // Disabling the pressed button and the lists passed the focus on to a
        // control where no arrow key changes anything.
        focusWhileRunning_ = focusWidget();
        startedBy_ = button;
        done_ = std::move(done);
        // The new target may still be held open; a file held open cannot be
        // replaced everywhere, and a read needs it no more.
        if (kind == OperationKind::Read)
            state_.file.FileHandle.close();
        state_.port.SetPortName(ChosenPortName(), ChosenPortLabel());
        running_ = std::make_unique<RelayedUi>(*this, *this);
        outcome_ = std::make_shared<Outcome>(Outcome::NoLink);
        Programmer& programmer = state_.demo && ChosenPortName() == DemoPortName ? *state_.demo : state_.programmer;
        operations_->Start([operation = std::move(operation), &programmer, chip = state_.chip,
                            &voice = *running_, outcome = outcome_] { *outcome = operation(programmer, chip, voice); });
    });
}

void MainWindow::OperationFinished(const QString& error)
{
    if (done_ && error.isEmpty())
        AtHandlerBoundary([&] { done_(*outcome_); });
    done_ = nullptr;
    running_.reset();
    HoldChoices(false);
    guard_.reset();
    // Back to the button that started it, unless the person has moved on
    // meanwhile; with its focus frame drawn, so the person sees where the next
    // key goes, even after a mouse click.
    if (startedBy_ && startedBy_->isEnabled() && focusWidget() == focusWhileRunning_) {
        startedBy_->setFocus(Qt::TabFocusReason);
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
    if (!error.isEmpty())
        ShowException(error);
    if (closeWhenIdle_)
        close();
}

void MainWindow::HoldChoices(bool held)
{
    for (QComboBox* list : std::initializer_list<QComboBox*>{ui->portList, ui->familyList, ui->sizeList, ui->formatList})
        list->setEnabled(!held);
}

QString MainWindow::ChosenPortName() const
{
    return ports_.value(ui->portList->currentIndex()).SystemName;
}

QString MainWindow::ChosenPortLabel() const
{
    return ports_.value(ui->portList->currentIndex()).Label;
}

void MainWindow::RefreshPortList()
{
    AtHandlerBoundary([this] {
        const int chosen = ui->portList->currentIndex();
        const QString chosenName = ChosenPortName();
        QList<PortChoice> found = findPorts_();
        const bool stillThere = std::any_of(found.cbegin(), found.cend(), [&](const PortChoice& port) {
            return port.SystemName == chosenName;
        });
        if (!stillThere && chosen >= 0 && chosen < ports_.size())
            found.append(ports_.at(chosen));
        ports_ = std::move(found);
        FillPortList(chosenName);
    });
}

void MainWindow::FillPortList(const QString& chosenSystemName)
{
    // Items set from code raise no change: the port in use stays as it is.
    ui->portList->clear();
    int chosen = 0;
    for (qsizetype i = 0; i < ports_.size(); ++i) {
        ui->portList->addItem(ports_.at(i).Label);
        if (ports_.at(i).SystemName == chosenSystemName)
            chosen = static_cast<int>(i);
    }
    ui->portList->setCurrentIndex(chosen);
    // A label longer than the list ("COM1 (эмулятор)") shows whole when the list opens.
    ui->portList->view()->setMinimumWidth(ui->portList->view()->sizeHintForColumn(0) + 2 * ListItemPixels);
}

OperationButtons MainWindow::Buttons() const
{
    return {ui->identifyButton, ui->writeButton, ui->compareButton, ui->readButton};
}

void MainWindow::ShowMessage(const QString& text, MessageType type)
{
    ShowBox(text, type == MessageType::Error ? BoxKind::Error : BoxKind::Information);
}

bool MainWindow::Ask(const QString& question)
{
    return ShowBox(question, BoxKind::Question) == BoxAnswer::Yes;
}

void MainWindow::ShowInterrupted(const Interruption&)
{
    // Only closing the window stops an operation, and the window is going away.
}

void MainWindow::SetProgressRange(std::uint32_t maximum)
{
    // A range of 0..0 would turn the bar into a busy indicator; an operation on
    // a single byte still ends with a full bar.
    const std::uint32_t shown = std::clamp<std::uint32_t>(maximum, 1, std::numeric_limits<int>::max());
    ui->progressBar->setMaximum(static_cast<int>(shown));
}

void MainWindow::SetProgress(std::uint32_t position)
{
    // A write or compare ends one past the maximum: the bar shows that as full
    // instead of ignoring it.
    const auto maximum = static_cast<std::uint32_t>(ui->progressBar->maximum());
    ui->progressBar->setValue(static_cast<int>(std::min(position, maximum)));
}

} // namespace vetlis
